// The scripted blast at a point: fifteen pieces thrown out in two rings, a
// ground mark, rumble and shake, a ring burst, a flash, model particles and a
// blood spurt along the current player's view.
#include "game/Effects/Impact/script_blast.h"

#include <cstring>

#include "game/Effects/Blood/blood.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "game/player/player_camera.h"
#include "game/player/player_state.h"
#include "port_calltrace.h"

enum : s32 {
    SCRIPT_BLAST_SHAKE_PRESET = 5,
    SCRIPT_BLAST_MODEL_A = 196,
    SCRIPT_BLAST_MODEL_B = 197,
    SCRIPT_BLAST_MARK_LIFT = 2,     // the ground mark: a flat effect just above the point
    SCRIPT_BLAST_MARK_GROWTH = 30,
    SCRIPT_BLAST_MARK_LIFE = 24,
};
static const float SCRIPT_BLAST_NEAR = 506.0f;
static const float SCRIPT_BLAST_WIDTH = 1013.0f;
static const float SCRIPT_BLAST_INVERSE_WIDTH = 0.000987f;

// Six pieces of the inner ring, eight of the outer and one near the centre,
// spread round the point so that the pieces of a ring do not overlap.
const BlastDebrisRow BlastDebrisTable[SCRIPT_BLAST_PIECES] = {
    {1.0f, 0.0f, 139.5f, 1},         {0.5f, 0.866f, 171.3f, 1},       {-0.5f, 0.866f, 152.8f, 1},
    {-1.0f, 0.0f, 218.4f, 1},        {-0.5f, -0.866f, 160.1f, 1},     {0.5f, -0.866f, 195.6f, 1},
    {0.924f, 0.383f, 270.7f, 2},     {0.383f, 0.924f, 301.2f, 2},     {-0.383f, 0.924f, 344.8f, 2},
    {-0.924f, 0.383f, 288.5f, 2},    {-0.924f, -0.383f, 322.9f, 2},   {-0.383f, -0.924f, 279.4f, 2},
    {0.383f, -0.924f, 337.0f, 2},    {0.924f, -0.383f, 296.3f, 2},    {0.0f, 1.0f, 32.2f, 1},
};
// Per ring the vertical speed: minimum and range. The inner pieces fly
// higher, the outer ones flatter and farther.
const float BlastRingSpeeds[2][2] = {{14.0f, 8.0f}, {9.0f, 6.0f}};

static void sb_piece(const BlastDebrisRow* row, const Vec3f* position, s32 ownerTag, s32 list) {
    ModelParticleTemplate t;
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 0.4f;
    t.width = t.height = 0.2f + 0.25f * math_randomUnit();
    for (s32 i = 0; i < 3; i++) t.rotation[i] = math_randomUnit() * 360.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = position->x + row->dx * row->distance;
    t.position[1] = position->y;
    t.position[2] = position->z + row->dz * row->distance;
    const float* speed = BlastRingSpeeds[row->ring == 2 ? 1 : 0];
    t.velocity[0] = 0.019f * row->distance * row->dx;
    t.velocity[1] = speed[0] + math_randomUnit() * speed[1];
    t.velocity[2] = 0.019f * row->distance * row->dz;
    t.spin[0] = math_randomUnit() * 30.0f - 15.0f;
    t.spin[2] = math_randomUnit() * 30.0f - 15.0f;
    t.gravity = 0.208f * math_randomUnit() - 1.032f;
    t.flags = 0x12DE8;
    t.life = (s16)math_randomRange(130, 110);
    t.modelId = (u16)((port_traced_random_next() & 1) ? SCRIPT_BLAST_MODEL_B : SCRIPT_BLAST_MODEL_A);
    t.alpha = 255;
    t.motionHandler = 1;
    t.matrixHandler = 2;
    t.drawHook = -1;
    t.fadeStart = 12;
    t.fadeRate = 21;
    partmodel_spawnFromTemplate(&t, 3, 255, nullptr, 0, ownerTag, list);
}

void fx_spawnScriptBlast(const Vec3f* position, s32 ownerTag, s32 list) {
    // Without player records (no level running) the spurt keeps heading 0.
    const s32 playerAngle = playerRecords != nullptr ? (s32)(player_getHeadingDegrees(0) * MATH_DEG_TO_BYTE_ANGLE) : 0;
    for (s32 n = 0; n < SCRIPT_BLAST_PIECES; n++) sb_piece(&BlastDebrisTable[n], position, ownerTag, list);

    flatfx_create(FLATFX_FLAT, (s32)position->x, (s32)position->y + SCRIPT_BLAST_MARK_LIFT, (s32)position->z,
                  SCRIPT_BLAST_MARK_GROWTH, SCRIPT_BLAST_MARK_LIFE, 0, ownerTag, list);
    fxutil_rumbleAllPlayers(position, 15, 20, ownerTag, list, SCRIPT_BLAST_NEAR, SCRIPT_BLAST_WIDTH,
                            SCRIPT_BLAST_INVERSE_WIDTH);
    fxutil_shakeAllViews(position, SCRIPT_BLAST_SHAKE_PRESET, ownerTag, list, SCRIPT_BLAST_NEAR, SCRIPT_BLAST_WIDTH,
                         SCRIPT_BLAST_INVERSE_WIDTH);
    fxutil_presetRingBurst(position, ownerTag, list);
    fxutil_flashLightB(position, ownerTag, list);
    burst_modelParticlesScaled(position, ownerTag, list, 14.0f + 4.0f * math_randomUnit(), 1.18209f,
                               (float)(math_randomRange(200, 55)), 0.0f);

    BloodSpurtRecord r;
    memset(&r, 0, sizeof r);
    r.count = (s16)math_randomRange(3, 3);
    r.position = *position;
    r.life = 190;
    r.radius = 250.0f;
    r.yawMin = (u16)((playerAngle - 64) & 0xFF), r.yawRange = 128;
    r.pitchMin = 193, r.pitchRange = 90;
    r.speedMin = 5.0f, r.speedRange = 10.0f;
    r.upwardMin = 15.0f, r.upwardRange = 15.0f;
    r.sizeMin = 0.25f, r.sizeRange = 0.5f;
    r.gravityMin = -0.7f, r.gravityRange = -0.62f;
    r.spinMin = -5.0f, r.spinRange = 10.0f;
    r.landingBurst = 1;
    r.landingFlag = 1;
    r.landingValue1 = 100;
    r.landingValue2 = 50;
    blood_spawnFromRecord(&r, 0, ownerTag, list);
    // The blast then leaves a timed task holding the point for expiry
    // handler 12, a row the expiry table does not have: no task is made.
}
