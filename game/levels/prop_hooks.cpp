// Routines kept with the props that serve the effects and particular levels: the view test of a point, the per-
// frame level hooks and the scripted blast.

#include "game/core/math_random.h"
#include "game/levels/prop_hooks.h"

#include <cstring>

#include "game/Effects/FxUtil/fxutil.h"
#include "game/core/math_vec.h"
#include "game/objects/drift.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/object.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_draw.h"
#include "game/objects/burst_model.h"
#include "game/objects/gunfire.h"
#include "game/objects/partmodel.h"
#include "game/player/view_shake.h"
#include "game/player/player_record.h"
#include "game/sound/music.h"
#include "port_calltrace.h"
#include "port_ram.h"

// The code covers four separate jobs: a view test for a point, a per-frame hook that switches
// music and sheds particles by the player's eye position, a particle motion that follows
// cutscenes, and a one-shot explosion. The music hook keeps its last side of the boundary in
// levelhook_inArea, so it changes songs only on a crossing. The explosion starts its effects under
// one owner and list pair and keeps no handle to them. The stop routine works solely from
// level_fxSlots, which the explosion does not fill.
GAME_BSS2 u8 levelhook_inArea;
GAME_BSS2 ObjectHeader* level_fxSlots[LEVEL_FX_SLOTS];

s32 prop_projectPoint(const float* m, float* marginX, float* marginY, float x, float y, float z, float near, float far,
                      float fx, float fy) {
    // Row r of a column-major matrix: m[r], m[4 + r], m[8 + r], m[12 + r].
    auto row = [&](s32 r) { return m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r]; };
    // The view looks down its negative z axis, so the sign flip makes depth positive in front of
    // the viewer. Both limits are inclusive, and a near value above zero keeps the divisions below
    // away from a zero depth.
    float depth = -row(2);
    if (depth < near || depth > far) return 1;
    float ax = row(0), ay = row(1);
    if (ax < 0.0f) ax = -ax;
    if (ay < 0.0f) ay = -ay;
    // Comparing products puts off the division until the point is accepted. With depth 100 and fx
    // 1.5, ax 50 gives 75 and passes with a margin of 0.25, while ax 70 gives 105 and is rejected.
    // A rejected point leaves both margins unwritten.
    if (depth < ax * fx || depth < ay * fy) return 1;
    if (marginX != nullptr) *marginX = 1.0f - ax * fx / depth;
    if (marginY != nullptr) *marginY = 1.0f - ay * fy / depth;
    return 0;
}

enum : s32 {
    AREA_X = -2418,
    AREA_Z = 1775,
    AREA_FLOOR = 2301,        // the view at this height or above is in the area
    AREA_RADIUS_SQ = 1440000, // 1200 around (AREA_X, AREA_Z)
    DRIFT_TOP = 1583,         // particles drift below this height
    DRIFT_RADIUS_SQ = 810000, // 900 around the same point
    DRIFT_RADIUS = 900,
    SONG_AREA = 95,
    SONG_LEVEL = 15,
    SONG_SECOND = 16,
};

void levelhook_areaMusic(s32 player) {
    const Player* p = player_get(player);
    s32 px = math_truncToInt(p->eye[0]), py = math_truncToInt(p->eye[1]), pz = math_truncToInt(p->eye[2]);
    s32 dx = px - AREA_X, dz = pz - AREA_Z;
    s32 d2 = dx * dx + dz * dz;
    bool inside = py >= AREA_FLOOR && d2 < AREA_RADIUS_SQ;
    if (inside && !levelhook_inArea) {
        music_play(SONG_AREA, SONG_LEVEL, 6);
        music_stop(SONG_SECOND, 4);
        levelhook_inArea = 1;
    } else if (!inside && levelhook_inArea) {
        music_play(SONG_LEVEL, SONG_AREA, 4);
        music_play(SONG_SECOND, 0, 3);
        levelhook_inArea = 0;
    }
    // The three masked bits are all clear in one of eight values. The draw comes last in the
    // condition, so a player out of range uses up no random number.
    if (py < DRIFT_TOP && d2 < DRIFT_RADIUS_SQ && (port_traced_random_next() & 0xE000) == 0) {
        // The distance, 0 to 899, is drawn evenly along the radius and not by area, which crowds
        // the particles towards the centre.
        s32 d = (s32)(port_traced_random_next() % DRIFT_RADIUS);
        u32 a = port_traced_random_next() & 0xFF;
        s32 x = AREA_X + math_truncToInt((float)d * math_cosByte(a));
        s32 z = AREA_Z + math_truncToInt((float)d * math_sinByte(a));
        drift_create((s32)(port_traced_random_next() & 1), (s16)x, DRIFT_TOP, (s16)z, 7, 1200, 37, 10, 30, 3, 8);
    }
}

void levelhook_none(s32) {}

// ---- Effects held back by cutscenes ----

s32 fx_cutsceneFlagHook(ModelParticle* p) {
    s32 number = cutscene_numberOf(0);
    // Both branches write the flag, so a hidden particle reappears on its first call after the
    // cutscene without any saved state.
    if (cutscene_running != 0 && number >= CUTSCENE_HIDE_FIRST && number <= CUTSCENE_HIDE_LAST)
        p->t.flags |= PARTMODEL_HIDDEN;
    else
        p->t.flags &= ~(u32)PARTMODEL_HIDDEN;
    return 1;
}

// ---- The scripted blast ----

enum : s32 {
    BLAST_OWNER = 255,
    BLAST_LIST = 1,
    BLAST_VIEW_SHAKE = 2,
    BLAST_PIECES = 4,
};

// The blast's pieces: where each starts and its model.
static const struct {
    float x, y, z;
    u16 model;
} blastPieces[BLAST_PIECES] = {
    {-309.0f, 335.0f, 6247.0f, 168},
    {-312.0f, 266.0f, 6251.0f, 169},
    {-299.0f, 269.0f, 6178.0f, 170},
    {-299.0f, 348.0f, 6181.0f, 171},
};


// One piece thrown out of the wall, with the standard motion, gravity,
// spin and end fade of the preset bursts' pebbles.
static void blast_throwPiece(s32 index) {
    ModelParticleTemplate t;
    // Fields not set below stay zero; spin[1] is one of them, so the piece gets no spin on that
    // axis.
    memset(&t, 0, sizeof t);
    t.groundOffset = 1.0f;
    t.bounce = 0.2f;
    t.width = t.height = 1.0f;
    t.scale[0] = t.scale[1] = t.scale[2] = 1.0f;
    t.position[0] = blastPieces[index].x, t.position[1] = blastPieces[index].y, t.position[2] = blastPieces[index].z;
    s32 yaw = 45 + (s32)math_randomBelow(26);
    // The draw gives -25 to -10, and the mask in the call below wraps it into the byte-angle
    // range: -25 becomes 231 and -10 becomes 246.
    s32 pitch = (s32)(port_traced_random_next() & 15) - 25;
    Vec3f v;
    math_directionFromByteAngles(yaw, pitch & 0xFF, &v, 15.0f + 30.0f * port_traced_random_float());
    t.velocity[0] = v.x, t.velocity[1] = v.y, t.velocity[2] = v.z;
    t.spin[0] = -7.554f + 15.108f * port_traced_random_float();
    t.spin[2] = -7.554f + 15.108f * port_traced_random_float();
    t.gravity = -0.35f;
    t.flags = PARTMODEL_GRAVITY | PARTMODEL_MOVE | PARTMODEL_SPIN | PARTMODEL_LIFE_TIMER | PARTMODEL_LIT;
    t.life = (s16)(50 + (s32)math_randomBelow(51));
    t.modelId = blastPieces[index].model;
    t.alpha = 255;
    t.motionHandler = 1;
    t.drawHook = -1;
    t.fadeStart = 1, t.fadeRate = 255;
    partmodel_spawnFromTemplate(&t, 3, 255, nullptr, 0, BLAST_OWNER, BLAST_LIST);
}

void fx_scriptedBlast() {
    player_startViewShake(BLAST_VIEW_SHAKE, game_currentView, nullptr, BLAST_OWNER, BLAST_LIST);
    const Vec3f smoke = {-304.75f, 250.0f, 6214.25f};
    fxtask_particleSourceAt(&smoke, 120 + (s32)math_randomBelow(62), BLAST_OWNER, BLAST_LIST);
    const Vec3f flash = {-304.75f, 304.5f, 6214.25f};
    fxutil_presetRingBurst(&flash, BLAST_OWNER, BLAST_LIST);
    fxutil_flashLightB(&flash, BLAST_OWNER, BLAST_LIST);
    float scale = 12.0f + 4.0f * port_traced_random_float();
    // The division drops the low three bits of the draw before the remainder is taken, giving a
    // size of 200 to 255.
    float size = (float)(200 + (s32)(port_traced_random_next() / 8 % 56));
    burst_modelParticlesScaled(&flash, BLAST_OWNER, BLAST_LIST, scale, 1.641f, size, 0.0f);
    for (s32 i = 0; i < BLAST_PIECES; i++) blast_throwPiece(i);
}

void fx_killScriptedBlast() {
    for (s32 i = 0; i < LEVEL_FX_SLOTS; i++) {
        if (level_fxSlots[i] == nullptr) continue;
        object_kill(level_fxSlots[i]);
        // Emptying the slot keeps a repeated call from killing the same object again.
        level_fxSlots[i] = nullptr;
    }
}

void prop_spawnMirroredPair(s32) { port_left_out("prop_spawnMirroredPair"); }
void prop_stopBehaviour(s32) { port_left_out("prop_stopBehaviour"); }
void prop_startLinkedEffect(Prop*) { port_left_out("prop_startLinkedEffect"); }
void prop_scrollTexture(Prop*) { port_left_out("prop_scrollTexture"); }
DisplayListCommand* level_emptyDrawHook(DisplayListCommand* gfx, s32) { return gfx; }
