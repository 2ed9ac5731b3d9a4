// The cutscene event effects (fixed bursts at fixed points of one level, two
// scatter lines, a tracking emitter), their two scatter rows and tracker
// spawn row, and the ground slam of a character. Random integers are
// min + random mod (range + 1), random floats min + random x range.
#include "game/Effects/CutsceneFx/cutscenefx.h"

#include <cstring>

#include "game/Effects/Blood/emitter.h"
#include "game/Effects/FlatEffect/flatfx.h"
#include "game/Effects/FxUtil/fxutil.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/characters/character.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/frame_draw.h"
#include "game/objects/burst_family.h"
#include "game/core/math_vec.h"
#include "port.h"
#include "game/particles/particle.h"
#include "game/particles/particle_marks.h"
#include "game/player/player_camera.h"
#include "game/player/player_record.h"
#include "port_calltrace.h"

namespace {

// Fills parameter records with fixed numbers and small random spreads and passes them to the
// shared burst, scatter, emitter and sprite spawners. The cutscene entry points either burst
// directly or start a scatter line or tracker, whose row number leads back to one of the row
// functions here for each piece. ribbonLook, wideBurst and spriteCone hold the values that several
// bursts share. The ground slam stands apart: it finds the ground below a character, and its
// rumble and hit come before the ground effects, which need that ground.
enum : s32 {
    EFFECT_LIST = 1,
    NO_FLOOR_BELOW = -9500,     // a floor height this low means none was found
    GROUND_PROBE_SPAN = 100,    // the ground is looked for this far above and below
    // The ground slam.
    SLAM_RUMBLE_MIN = 12,
    SLAM_RUMBLE_RANGE = 15,
    SLAM_HIT_PRESET = 5,
    SLAM_HIT_ZONE = 0x4022,
    SLAM_FLAT_LIFT = 6,
    SLAM_FLAT_GROWTH = 4,       // the slam gives no growth or life of its own: those of the
    SLAM_FLAT_LIFE = 50,        // cutscene's ground ring
    SLAM_FAN_PIECES = 30,
    SLAM_FAN_EXTRA = 10,
    SLAM_FAN_ROW = 5,
    SLAM_FAN_HALF = 60,         // byte angles either side of the view's yaw
    // The tracking emitter of the cutscene.
    TRACKER_FLAGS = TRACKER_TIMED | TRACKER_RUN_BEHAVIOUR,
    TRACKER_MESSAGE_CLASS = 3,
    TRACKER_SPRITE_PICKER = 6,
};

constexpr float SLAM_RUMBLE_NEAR = 1307.0f;
constexpr float SLAM_RUMBLE_WIDTH = 2000.0f;
// One over SLAM_RUMBLE_WIDTH (1 / 2000), so a change to the width needs a matching change here.
constexpr float SLAM_RUMBLE_FACTOR = 0.0005f;

// The look every ribbon burst of this file shares.
void ribbonLook(BurstRibbonParams* b) {
    // Sets only the shared look and clears nothing, so the record must already be zeroed;
    // position, sizes, speeds, counts and angles stay as the caller set them.
    b->texture = 11;
    b->systemFlags = 1;
    b->ribbonFlags = 40;
    b->steps = {1, 4, 0, 0, 0, 0};
    b->brightness = 255;
    b->alphaMin = 255, b->alphaRange = 0;
    b->lightSets = 3;
    b->lightWord = 255;
    b->render.bitsA = 0;
    b->render.geometrySet = 0x220005;
    b->render.geometryClear = 0x1d0600;
    b->render.renderPreset = 1;
    b->render.combinePreset = 0x3b;
    b->render.bitsB = 0x80;
    b->render.bitsC = 0x20;
    b->render.primMode = 7, b->render.envMode = 0;  // the half 0x700
    b->fadeWord = 0x15000c;
}

// The wide, slow ribbons: the second burst of the cone and the lone burst.
void wideBurst(BurstRibbonParams* b, const Vec3f& at, s32 yawMin) {
    // Clears the whole record first, so one that was used for another burst can be passed in again
    // without old values staying behind.
    memset(b, 0, sizeof *b);
    b->position = at;
    b->halfWidthMin = 55.6f, b->halfWidthRange = 39.0f;
    b->gravityMin = 0.46f, b->gravityRange = 1.0f;
    b->speedMin = 100.0f, b->speedRange = 57.5f;
    b->countMin = 2, b->countRange = 3;
    b->yawMin = (u16)yawMin, b->yawRange = 21;
    b->pitchMin = (u16)-22, b->pitchRange = 22;
    b->elementMin = 7, b->elementRange = 0;
    b->timerMin = 48, b->timerRange = 21;
    ribbonLook(b);
}

// The sprite cones: the same picker, shade and style, their own numbers.
void spriteCone(BurstSpriteParams* s, const Vec3f& at) {
    // This wipes the record, so callers set their own counts, speeds, life and sizes after the
    // call, not before it.
    memset(s, 0, sizeof *s);
    s->position = at;
    s->shadeMin = 155, s->shadeRange = 100;
    s->picker = 6;
    s->chanceA = 0.0f;
    s->styleByte = 1;
    s->chanceB = 0.0f;
}

// The yaw of the current view's player, turned from degrees into byte angles and cut to a whole
// number; 90 degrees is 64. Before the player records exist it answers 0.
s32 currentViewYawByte() {
    if (playerRecords == nullptr) return 0;
    return (s32)(player_get(game_currentView)->yaw * MATH_DEG_TO_BYTE_ANGLE);
}

}  // namespace

// The character must not be null. The height in out is the starting guess and is not corrected by
// the probe: a caller that wants the ground actually found reads probe->height, and only when the
// result is not 0.
s32 cutscenefx_groundPoint(Vec3f* out, Character* ch, GroundHit* probe) {
    *out = {ch->posX, ch->floorY, ch->posZ};
    if (ch->floorY <= (float)NO_FLOOR_BELOW) out->y = ch->posY;
    if (probe == nullptr) return 1;
    collision_loadCharacterGround(probe, ch);
    // The search starts above the point so that ground slightly higher than the stored floor is
    // still met: for a floor at 50 it runs from 150 down to -50.
    const Vec3f from = {out->x, out->y + GROUND_PROBE_SPAN, out->z};
    return collision_findGround(&from, 0, probe, out->y - GROUND_PROBE_SPAN);
}

// ---- Cutscene entry points ----

void cutscenefx_coneAndSystemBursts(s32 ownerTag) {
    const Vec3f at = {8152.0f, 40.0f, -309.0f};
    BurstRibbonParams b;
    memset(&b, 0, sizeof b);
    b.position = at;
    b.halfWidthMin = 9.0f, b.halfWidthRange = 21.9f;
    b.gravityMin = 1.46f, b.gravityRange = 0.5f;
    b.speedMin = 40.92f, b.speedRange = 20.45f;
    b.countMin = 12, b.countRange = 13;
    b.yawMin = (u16)-160, b.yawRange = 69;
    b.pitchMin = (u16)-60, b.pitchRange = 67;
    b.elementMin = 3, b.elementRange = 5;
    b.timerMin = 50, b.timerRange = 31;
    ribbonLook(&b);
    burst_particleSystemsBySine(&b, ownerTag, EFFECT_LIST);

    // The same record serves again, since burst_particleSystemsBySine has already been called with
    // the first set of values.
    wideBurst(&b, at, -108);
    burst_particleSystemsBySine(&b, ownerTag, EFFECT_LIST);

    const BurstCone cone = {-159, 68, -52, 38};
    BurstSpriteParams s;
    spriteCone(&s, at);
    s.countMin = 25, s.countRange = 18;
    s.speedMin = 40.0f, s.speedRange = 35.0f;
    s.lifeMin = 25, s.lifeRange = 25;
    s.sizeAMin = -2.0210f, s.sizeARange = 0.8940f;
    s.sizeBMin = 1152.0f, s.sizeBRange = 848.0f;
    burst_spriteParticlesInCone(&cone, &s, nullptr, ownerTag, EFFECT_LIST);
}

void cutscenefx_systemBurst(s32 ownerTag) {
    BurstRibbonParams b;
    wideBurst(&b, {8152.0f, 40.0f, 309.0f}, -41);
    burst_particleSystemsBySine(&b, ownerTag, EFFECT_LIST);
}

void cutscenefx_scatterLines(s32 ownerTag) {
    // The line runs along z from -328 to 328 at a fixed x. Its row, scatterrow_systemsBySine,
    // turns each point's z into a yaw.
    scatter_line(CUTSCENEFX_SCATTER_SYSTEMS, nullptr, 0, ownerTag, 8500.0f, -490.0f, -328.0f, 8500.0f, -490.0f, 328.0f,
                 8.0f + 8.0f * math_randomUnit(), 0.0f);
    scatter_line(CUTSCENEFX_SCATTER_CONE, nullptr, 0, ownerTag, 8843.0f, -560.0f, -580.0f, 8117.0f, -560.0f, -580.0f,
                 4.0f + 3.0f * math_randomUnit(), 0.0f);
}

void cutscenefx_emitterAt(float* xRef, float* yRef, float* zRef, s32 value, s32 ownerTag, s32 list) {
    TrackingEmitterParams p;
    memset(&p, 0, sizeof p);
    // The addresses are stored, not the values, because the emitter follows the floats as they
    // change; they must stay valid for as long as it runs.
    p.pointerX = xRef, p.pointerY = yRef, p.pointerZ = zRef;
    p.size = 10.3f;
    p.rate = 0.5009f;
    p.lifetime = (s16)value;
    p.flags = TRACKER_FLAGS;
    p.spawnKind = CUTSCENEFX_TRACKER_SPAWN;
    p.messageClass = TRACKER_MESSAGE_CLASS;
    p.behaviour = -1;
    emitter_createTracker(&p, 0, ownerTag, list);
}

// ---- Shared-table rows ----

// The line's pieces all burst from z = 0; the piece's own z only turns the
// burst, about 0.07 byte angles a unit.
s32 scatterrow_systemsBySine(s32, s32, s32, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32,
                             s32 byte) {
    BurstRibbonParams b;
    memset(&b, 0, sizeof b);
    b.position = {point->x, point->y, 0.0f};
    b.halfWidthMin = 22.0f, b.halfWidthRange = 44.0f;
    b.gravityMin = 0.0f, b.gravityRange = 0.0f;
    b.speedMin = 200.0f, b.speedRange = 150.0f;
    b.countMin = 1, b.countRange = 0;
    // With the random term at its middle, z = 0 gives yaw -64, z = -328 gives -23 - 64 = -87 and z
    // = 328 gives 23 - 64 = -41, so the bursts fan out along the line. The random term moves z by
    // up to 15 either way, about one byte angle.
    b.yawMin = (u16)((s32)((point->z + 15.0f - 30.0f * math_randomUnit()) * 0.070122f) - 64), b.yawRange = 9;
    b.pitchMin = 0, b.pitchRange = 0;
    b.elementMin = 3, b.elementRange = 3;
    b.timerMin = 40, b.timerRange = 21;
    ribbonLook(&b);
    burst_particleSystemsBySine(&b, byte, EFFECT_LIST);
    return 1;
}

s32 scatterrow_spriteCone(s32, s32, s32, const Vec3f* point, const Vec3f*, float, float, s32, void*, s32, s32 byte) {
    const BurstCone cone = {107, 70, -31, 46};
    BurstSpriteParams s;
    // Here the burst starts at the piece's full position, z included, unlike the other scatter
    // row.
    spriteCone(&s, *point);
    s.countMin = 6, s.countRange = 5;
    s.speedMin = 30.0f, s.speedRange = 35.0f;
    s.lifeMin = 100, s.lifeRange = 0;
    s.sizeAMin = -2.328f, s.sizeARange = 1.6630f;
    s.sizeBMin = 1655.0f, s.sizeBRange = 0.0f;
    burst_spriteParticlesInCone(&cone, &s, nullptr, byte, EFFECT_LIST);
    return 1;
}

void particlehook_spawnScaledSprite(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz) {
    // A factor from 0.247 to 0.359. The sprite moves against the direction passed in: dx = 10 with
    // a factor of 0.3 gives -3.
    const float f = (247.0f + 112.0f * math_randomUnit()) * 0.001f;
    const Vec3f velocity = {-dx * f, -dy * f, -dz * f};
    const Vec3f at = {x, y, z};
    const float sizeA = 0.27f * math_randomUnit() - 0.31f;
    // The upper bound is left out of the draw, so life is 25 to 40 and the shade below is 155 to
    // 255, the most a byte can hold.
    const s32 life = 25 + (s32)math_randomBelow(16);
    const s32 shade = 155 + (s32)math_randomBelow(101);
    const float sizeB = 129.0f + 119.0f * math_randomUnit();
    particle_spawnSprite(&at, &velocity, TRACKER_SPRITE_PICKER, life, sizeA, sizeB, 1.0f, 1.0f, shade, 0, 1, nullptr, 1,
                         0, emitter->ownerTag, emitter->list);
}

// ---- The ground slam ----

s32 charfx_selectGroundSlam(s32, Character*) { return GROUND_SLAM_EFFECT; }

void charfx_groundSlam(Character* ch, s32, s32) {
    // The joints are not read here; they only decide whether the slam takes place.
    if (ch == nullptr || ch->joints == nullptr) return;
    Vec3f p;
    GroundHit ground;
    memset(&ground, 0, sizeof ground);
    const s32 found = cutscenefx_groundPoint(&p, ch, &ground);
    fxutil_rumbleAllPlayers(&p, SLAM_RUMBLE_MIN, SLAM_RUMBLE_RANGE, OBJECT_NO_OWNER, 0, SLAM_RUMBLE_NEAR,
                            SLAM_RUMBLE_WIDTH, SLAM_RUMBLE_FACTOR);
    player_hitInZone(SLAM_HIT_PRESET, SLAM_HIT_ZONE);
    // Rumble and hit have already happened by now. The ring and the fan need ground.height, which
    // counts only when ground was found.
    if (!found) return;
    // Coordinates are cut to whole numbers after the lift is added: ground at 12.7 puts the ring
    // at 18.
    flatfx_create(FLATFX_FLAT, (s32)p.x, (s32)(ground.height + SLAM_FLAT_LIFT), (s32)p.z, SLAM_FLAT_GROWTH,
                  SLAM_FLAT_LIFE, 0, OBJECT_NO_OWNER, 0);
    const s32 pieces = math_randomRange(SLAM_FAN_PIECES, SLAM_FAN_EXTRA);
    const s32 yaw = currentViewYawByte();
    const Vec3f centre = {p.x, ground.height, p.z};
    // The fan spans 120 of the 256 byte angles, centred on the view's yaw rather than on the
    // character's heading. It gets 30 to 40 pieces.
    scatter_fan(yaw - SLAM_FAN_HALF, yaw + SLAM_FAN_HALF, pieces, SLAM_FAN_ROW, &centre, 0.0f, 0.0f, nullptr, 0,
                OBJECT_NO_OWNER);
}
