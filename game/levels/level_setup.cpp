// Per-level set-up. level_init resets the set-up state, then runs the
// function that descriptor byte 0x0A picks from LevelInitTable: each makes
// the hand-placed things of its level (texture scrolls, emitter tasks, ropes,
// deformations, sound loops, hooks) in a fixed order. An index past the
// table runs nothing.
#include "game/levels/level_setup.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/core/fbcopy.h"
#include "game/core/math_trig.h"
#include "game/core/placement_geometry.h"
#include "game/core/prop.h"
#include "game/core/texture.h"
#include "game/flow/lifecycle.h"
#include "game/core/timed_task.h"
#include "game/core/view.h"
#include "game/Effects/PropSpin/prop_spin.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/Effects/Light/light_creators.h"
#include "game/levels/glare.h"
#include "game/objects/quad.h"
#include "game/flow/tasklist.h"
#include "game/levels/character_fx_tasks.h"
#include "game/levels/area_spawner.h"
#include "game/levels/level_state.h"
#include "game/levels/deform.h"
#include "game/levels/beam.h"
#include "game/levels/prop_find.h"
#include "game/levels/shot_zones.h"
#include "game/objects/screenimg.h"
#include "game/particles/lighting_state.h"
#include "game/particles/charfx.h"
#include "game/particles/charkind.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/sound/sound_character.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_ram.h"

// Fills a level with effects whose places and speeds are constants in the code. The set-up
// functions store handles and bytes in level_setupState and install hooks, so
// level_resetSetupState has to run before level_runSetup; the other way round the reset would wipe
// what was just made. Small helpers supply the arguments that do not vary, and task copies a block
// of data into each task it makes. Apart from the table, level_setEffectDensity derives the
// density from the view and player counts, and the starters at the end hang tasks on a character
// or a player.
GAME_BSS2 EffectDensity level_densityByViews;
GAME_BSS2 EffectDensity level_densityByPlayers;
GAME_BSS2 LevelSetupState level_setupState;
GAME_BSS2 u16 level_countdowns[LEVEL_COUNTDOWNS];
GAME_BSS2 Placement* level_gateBlock[LEVEL_GATES];
GAME_BSS2 u8 level_flagBlock[LEVEL_FLAG_BLOCK];
GAME_BSS2 LevelExplosionHook level_explosionHook;
GAME_BSS2 LevelAttackHook level_attackHook;
GAME_BSS2 LevelShotHitPropHook level_shotHitPropHook;
GAME_BSS2 LevelProjectileHook level_projectileHook;
GAME_BSS2 u8 level_fxThinning;
GAME_BSS2 float level_fxDensity;

namespace {

enum : s32 {
    OWNER_NONE = 255,
    TASK_LIFE = 300,
    LEVEL08_QUAD_ALPHA = 96,
    LEVEL13_GLARE_SPRITE = 32,
    SCENE_LIST_0 = 0,
    SCENE_LIST_1 = 1,
    ALL_USES = -1,
};
enum : u32 { LEVEL08_QUAD_FLAGS = 0x20014 };
constexpr float LEVEL08_QUAD_HALF = 110.0f;

// ---- Building blocks ----

// A scroll of every use of a texture in scene list 0 and, with `both`, in
// list 1 (second slot).
void scroll(s32 texture, bool is32, s32 s, s32 t, bool both = true) {
    texscroll_addForTexture(SCENE_LIST_0, texture, is32, ALL_USES, 0, s, t);
    if (both) texscroll_addForTexture(SCENE_LIST_1, texture, is32, ALL_USES, 1, s, t);
}

// Makes a task without an owner. The block is copied, so data may point to a local; bytes is both
// the room asked for and the length copied, and with 0 bytes data may be null. The result is null
// when no task was made, and the effect is then missing.
TimedTask* task(s32 timer, s32 expiry, s32 update, s32 flags, s32 kind, const void* data, u32 bytes, s32 list = 0) {
    TimedTask* t = task_createSimple(timer, expiry, update, flags, kind, bytes, OWNER_NONE, list);
    if (t != nullptr && bytes != 0) memcpy(t->data, data, bytes);
    return t;
}

// Copied byte for byte into the task's data, so the field order and the 10 bytes are a layout that
// the task's handlers depend on. In the tables here endY lies below y: the drop falls from y to
// endY.
struct DropEmitter {
    s16 x, y, z, endY;
    u8 flag;
    u8 pad;
};
static_assert(sizeof(DropEmitter) == 10);

enum : s32 {
    DROP_EXPIRY = 1,
    SPARK_EXPIRY = 5,
};

// A falling-drop emitter: its expiry handler drops a sprite and re-arms it.
void dropEmitter(const DropEmitter& d) {
    // The first delay is 10 to 137 ticks, so the emitters of a level do not all drop in step. A
    // random value of 300 leaves 300 % 128 = 44 and gives 54 ticks.
    task(10 + (s32)(port_traced_random_next() % 128), DROP_EXPIRY, -1, TASK_FLAG_COUNTDOWN, 0, &d, sizeof d);
}
void dropEmitters(const DropEmitter* list, s32 n) {
    for (s32 i = 0; i < n; i++) dropEmitter(list[i]);
}

struct SoundLoop {
    s32 id, x, y, z, volume, far, near;
    SoundRequestCallback callback;
    u32 flags;
};
void soundLoop(const SoundLoop& s) {
    sound_queue(s.id, s.x, s.y, s.z, s.volume, s.far, s.near, s.callback, 0, 0, s.flags, 0);
}

void wave(s32 a, s32 b, s32 c, s32 d, float e, float f, s32 g, s32 h, s32 i, s32 j) {
    deformWave_attach(a, b, c, d, e, f, g, h, i, j, 127, 127, 127, 127, 127, 127);
}

// Takes a snapshot of the lighting as it stands now; changes made to lighting_state afterwards are
// not in it. The layout depends on words: with 4 it is the ambient colour and a 0, with anything
// else the ambient colour, the second colour and the two mix values. Entry 3 is therefore 0 in the
// first layout and second[0] in the other.
void keepAmbientForTremor(s32 words) {
    LevelSetupState* s = &level_setupState;
    for (s32 i = 0; i < 3; i++) s->baseLight[i] = lighting_state.ambient[i];
    if (words == 4) {
        s->baseLight[3] = 0.0f;
        return;
    }
    for (s32 i = 0; i < 3; i++) s->baseLight[3 + i] = lighting_state.second[i];
    s->baseLight[6] = lighting_state.mix[0];
    s->baseLight[7] = lighting_state.mix[1];
}

// ---- The rows ----

void level01() {
    scroll(506, false, 0, -6);
    LevelAreaBlock b;
    memset(&b, 0, sizeof b);
    b.corner[0] = 800.0f;
    b.corner[1] = -3000.0f;
    b.corner[2] = 400.0f;
    // Sizes are extents from the corner. With x and y left at 0 by the memset, the area is a line
    // at x 800, y -3000 that runs from z 400 to z 900.
    b.size[2] = 500.0f;
    fx_createLevelArea(&b, 1);
    soundLoop({1567, game_currentMap == 6 ? 52 : 7, 0, 0, 12000, 1000, 400, sound_stopWhenSilent, 0x48});
}

void level02() {
    LevelSetupState* s = &level_setupState;
    s->messageCounters[0] = s->messageCounters[1] = 0;
    memset(s->messageFlags, 0, sizeof s->messageFlags);
}

void levelNothing() {}

// The count 17 stands again in level04's call, so adding or removing a row means changing both.
const DropEmitter level04Drops[17] = {
    {386, 571, -1576, 422, 0, 0},    {-23, 797, -2235, -145, 0, 0},  {113, 745, -2246, -190, 0, 0},
    {388, 1124, -1741, 481, 0, 0},   {388, 1124, -1560, 643, 0, 0},  {388, 1124, -1104, 916, 0, 0},
    {1464, 1095, -2654, -492, 1, 0}, {1448, 1095, -2431, 502, 0, 0}, {1409, 1116, -1993, -379, 0, 0},
    {1403, 1120, -569, -404, 0, 0},  {1540, 1371, -1265, -525, 0, 0}, {892, 2181, -1759, 1736, 0, 0},
    {763, 2181, -1225, 1654, 0, 0},  {1209, 2181, -899, 1376, 0, 0}, {1719, 2181, -781, -565, 0, 0},
    {1162, 2181, -644, 1437, 0, 0},  {1932, 2181, -1266, -623, 1, 0},
};
void level04() { dropEmitters(level04Drops, 17); }

void level05() {
    scroll(4141, true, 0, -8);
    static const float sparks[4][4] = {
        {9776, -1770, 400, -1278}, {7207, -1412, 400, -1733}, {7207, 1412, 400, -1733}, {9776, 1770, 400, -1278}};
    // s is a reference to a row of four floats, so sizeof s is the row's 16 bytes and not the size
    // of a pointer. The first delay is 25 plus 0 to 50, which makes 25 to 75 ticks.
    for (const auto& s : sparks) task(25 + (s32)(port_traced_random_next() % 51), SPARK_EXPIRY, -1, TASK_FLAG_COUNTDOWN, 0, s, sizeof s);
    keepAmbientForTremor(4);
}

enum : s32 {
    LEVEL06_PROP_ID = 224,
};
// An index outside the prop table is ignored. The two low flag bits are set with an or, so further
// hits on the same prop change nothing more.
void level06_shotHitProp(const float*, s32 propIndex) {
    if (propIndex < 0 || propIndex >= prop_count) return;
    Prop* prop = &prop_array[propIndex];
    if (prop->id == LEVEL06_PROP_ID) prop->modelFlags |= 3;
}
void level06() { level_shotHitPropHook = level06_shotHitProp; }

void level08() {
    static const DropEmitter drops[2] = {{5650, -1363, -732, -1695, 1, 0}, {5683, -1363, -962, -1695, 1, 0}};
    dropEmitters(drops, 2);
    static const float quads[4][3] = {{4054, -1692, 0}, {3890, -1692, -78}, {4380, -1692, -664}, {4218, -1692, -740}};
    // The quads' picture is level data no piece gives: an untextured dark
    // translucent patch laid flat; the template word is its flags word.
    QuadTemplate q;
    memset(&q, 0, sizeof q);
    q.flags = LEVEL08_QUAD_FLAGS;
    q.spriteId = QUAD_NO_SPRITE;
    q.alpha = LEVEL08_QUAD_ALPHA;
    q.brightness = 255;
    q.colourAlpha = 255;
    q.viewMask = 0xFF;
    for (s32 i = 0; i < 4; i++) {
        s32 r = (s32)port_traced_random_bits();
        // The shift by 8 leaves the byte angle: r = 1000 gives 0x43E8 and so 0x43. A negative r
        // has a negative remainder, so the byte runs from 0x30 to 0x4F, a spread around the
        // quarter turn 0x40 that turns each patch a little differently.
        s32 angle = 0x4000 + r % 4096;  // 16-bit angle units; the quad takes a byte angle
        level_setupState.quads[i] = quad_spawnRotated(&q, nullptr, 0, 0, quads[i][0], quads[i][1], quads[i][2],
                                                      LEVEL08_QUAD_HALF, LEVEL08_QUAD_HALF, angle >> 8, 0, 0,
                                                      OWNER_NONE, 0);
    }
    // Each row is a corner and a signed extent, so rows can join end to end: 2686 + 124 = 2810 and
    // 2063 - 426 = 1637 are the x and z of the second row's corner.
    static const float areas[9][6] = {
        {2686, -1667, 2063, 124, 0, -426},   {2810, -1667, 1637, -143, -1, -401}, {2667, -1668, 1236, -447, -8, -211},
        {1894, -1674, 788, -53, -3, -231},   {1841, -1677, 557, -247, -1, -102},  {1594, -1678, 455, -194, 0, 158},
        {1253, -1673, 668, -178, -9, -96},   {1075, -1682, 572, -203, 2, 115},    {872, -1680, 687, -100, 4, 244},
    };
    for (const auto& a : areas) {
        LevelAreaBlock b;
        memset(&b, 0, sizeof b);
        // The factor is 256 / (2 * pi), which turns radians into a byte angle, and 64 is a quarter
        // turn. The cast to u8 wraps a negative result: an angle of 0 gives -64, stored as 192.
        b.yawBase = (u8)((s32)(math_atan2(a[3], a[5]) * 40.743664f) - 64);
        memcpy(b.corner, a, 12);
        memcpy(b.size, a + 3, 12);
        fx_createLevelArea(&b, 1);
    }
}

void level09() {
    wave(1, 216, -3500, 0, 0.0f, 30.0f, 1211, 15000, 77, 15);
    static const s16 data[3] = {20, 50, 0};
    task(TASK_LIFE, -1, 7, 0, 0, data, sizeof data);
}

// The projectile hook is the shot test of the level's target zones.
void level10() {
    level_explosionHook = placement_triggerList;
    level_projectileHook = zone_checkShotAt;
}

// A rope of a level rope table (two end points each, level data still to
// come) with its length.
struct RopeRecord {
    u8 id;
    u8 pad[3];
    float ends[6];
    float length;
    u8 pad32[4];
};
// level_rope casts this record to RopeParams, so the offsets must agree with that type: id at 0,
// the end points at 4, the length at 28. The assert checks the total size only, not the offsets.
static_assert(sizeof(RopeRecord) == 36);
void level_rope(char, s32 row, float length) {
    RopeRecord r;
    memset(&r, 0, sizeof r);
    r.id = (u8)row;
    r.length = length;
    rope_create((const RopeParams*)&r, 0);
}

void level11() {
    static const DropEmitter drops[5] = {{-1767, -1130, 1057, -1608, 1, 0}, {-2673, 1819, 2091, -1538, 2, 0},
                                         {-2160, 878, 1249, -1538, 2, 0},   {-3029, 1009, 1625, -1538, 2, 0},
                                         {-3691, -611, -1063, -1607, 1, 0}};
    static const s32 rows[4] = {1, 2, 3, 5};
    static const float lengths[4] = {1282, 1131, 1179, 537};
    for (s32 i = 0; i < 4; i++) level_rope('A', rows[i], lengths[i]);
    dropEmitters(drops, 5);
    keepAmbientForTremor(8);
}

// Four glares, each from its first point along its axis toward the second.
// The 28-byte block over the start of each glare's data (its sizes, offsets
// and alphas seen along the axis and from the side) is level data no piece
// gives: a small bright glare that fades to the side.
void level13() {
    static const float points[4][2][3] = {{{520, 72, 2337}, {520, 72, 2220}},
                                          {{-520, 72, 2337}, {-520, 72, 2220}},
                                          {{-710, 70, 926}, {-584, 70, 926}},
                                          {{506, 47, -339}, {506, 47, -208}}};
    static const float block[7] = {30.0f, 30.0f, 15.0f, 15.0f, 0.0f, 0.0f, 1.0f};
    for (const auto& p : points) {
        FxSpriteTemplate t;
        memset(&t, 0, sizeof t);
        t.spriteId = LEVEL13_GLARE_SPRITE;
        t.colour[0] = t.colour[1] = t.colour[2] = t.colour[3] = 255;
        t.position = {p[0][0], p[0][1], p[0][2]};
        // The rotation field carries the second point here and not angles. The first glare sits at
        // z 2337 and points at z 2220, so its axis runs straight down z.
        t.rotation = {p[1][0], p[1][1], p[1][2]};
        t.scale = {1.0f, 1.0f, 1.0f};
        t.alpha = 255;
        t.brightness = 255;
        objClass3_create(block, (s32)sizeof block, &t, 0, 0, 0, 0, OWNER_NONE, 0, GLARE_QUERY_SHOWN);
    }
}

void level12() {
    scroll(331, true, 0, -4);
    segtex_createTable();   // the ten animated segment slots, at level 100
    texture_createAnimation(332, 0, 173, 117);
    static const u8 zero4[4] = {}, zero8[8] = {};
    task(TASK_LIFE, -1, 18, 0, 14, zero4, 4);
    level_setupState.task = task(TASK_LIFE, -1, 23, 0, 20, zero8, 8, 1);
}

void level14() { memset(level_setupState.level14Bytes, 0, 5); }

enum : s32 {
    LEVEL15_PROP_ID = 246,
};
// Prop 246's float behaviour parameter (2.0): only named, its place in the
// prop is not given.
void level15_setProp246Parameter() { port_left_out("level15_setProp246Parameter"); }

void level15() {
    memset(level_setupState.flagBytes, 0, 3);
    level_setupState.objectByte = 0;
    if (prop_findById(LEVEL15_PROP_ID) != nullptr) level15_setProp246Parameter();
}

void level16() {
    fxtask_startTremor();
    level_setupState.soundByte = 16;
}

void level17() {
    static const DropEmitter drops[2] = {{1257, 338, -2988, -367, 1, 0}, {1901, 338, -2753, -367, 1, 0}};
    dropEmitters(drops, 2);
    lighting_setGroupState(1, 0);
    lighting_setGroupState(2, 1);
    soundLoop({77, 765, 55, -367, 12000, 600, 300, sound_stopWhenSilent, 8});
}

void level18() {
    wave(1, 255, 0, 108, 0.0f, 64.0f, 0, 15000, 77, 15);
    wave(0, 255, 6628, 108, 0.0f, 64.0f, 0, 15000, 77, 15);
}

void level19() {
    scroll(506, false, 0, -8);
    for (s32 row = 1; row <= 6; row++) level_rope('B', row, 0.0f);
}

// The hook's body: the row only says that it is set.
void level20_attack() { port_left_out("level20_attack"); }

void level20() {
    wave(16, 233, -437, 1123, 90.0f, 36.0f, -3263, 15000, 77, 15);
    level_attackHook = level20_attack;
    // Both pointers hang on the same test. More than 73 placements means that records 72 and 73
    // both exist; otherwise the task gets two nulls and never half a pair. They point into
    // placement_records and are not copies.
    struct {
        u16 zero;
        u16 pad;
        Placement* a;
        Placement* b;
    } data = {0, 0, placement_count > 73 ? &placement_records[72] : nullptr,
              placement_count > 73 ? &placement_records[73] : nullptr};
    task(TASK_LIFE, -1, 94, 0, 0, &data, sizeof data);
    if (progress_block != nullptr && (progress_block[18] & 0x40)) task(5, 9, -1, TASK_FLAG_COUNTDOWN, 0, nullptr, 0);
}

void level21() { deformCurve_create(0); }

void level22() {
    level_rope('B', 7, 600.0f);
    fxtask_startTremor();
}

// The cave points' model particle (template 3), animated model object and
// light: their templates are level data no piece gives.
void level23_cavePoints() { port_left_out("level23_cavePoints"); }

void level23() {
    fxtask_startTremor();
    static const s16 points[6][3] = {{3432, 593, -255}, {3627, 593, 291}, {3065, 593, 290},
                                     {2984, 593, -274}, {2489, 593, 298}, {2519, 593, -261}};
    (void)points;
    level23_cavePoints();
}

void level24() { scroll(340, false, 0, 4); }

void clearCountdowns() { memset(level_countdowns, 0, sizeof level_countdowns); }
void level28() {
    memset(level_gateBlock, 0, sizeof level_gateBlock);
    clearCountdowns();
}

void level30() {
    scroll(506, false, 0, -6);
    scroll(4061, false, 0, -3);
    task(TASK_LIFE, -1, 59, 0, 0, nullptr, 0);
}

enum : u8 {
    LEVEL31_FILL_RED = 48,
    // The environment's 16-bit choice 24376 (0x5F38) is green 0x5F and blue 0x38.
    LEVEL31_FILL_GREEN = 0x5F,
    LEVEL31_FILL_BLUE = 0x38,
};
void level31() {
    deformCurve_create(2);
    deformCurve_create(3);
    // This changes the loaded descriptor itself, so whatever reads the fill colour afterwards gets
    // the new one. levelEnv_drawSkyBox is such a reader: 48 + 95 + 56 = 199 is not the 765 of
    // plain white, so a sky box would be tinted with this colour.
    if (progress_block != nullptr && (progress_block[20] & 1) && level_descriptor != nullptr) {
        level_descriptor->fillRed = LEVEL31_FILL_RED;
        level_descriptor->fillGreen = LEVEL31_FILL_GREEN;
        level_descriptor->fillBlue = LEVEL31_FILL_BLUE;
    }
}

void level32() {
    wave(0, 255, -3477, -963, 0.0f, 15.0f, 684, 15000, -106, 30);
    wave(4, 254, 2404, -992, 0.0f, 15.0f, 779, 2000, -106, 30);
}

void level33() {
    s32* h = level_setupState.scrollHandles;
    // The scrolls start with both speeds at 0 and their handles are kept, so they can be reached
    // again after set-up. A handle whose prop is not found keeps the 0 from the reset.
    h[0] = texscroll_addForTexture(SCENE_LIST_1, 1020, 1, ALL_USES, 1, 0, 0);
    h[1] = texscroll_addForTexture(SCENE_LIST_0, 424, 0, ALL_USES, 0, 0, 0);
    Prop* a = prop_findById(250);
    Prop* b = prop_findById(249);
    if (a != nullptr) h[2] = texscroll_addForObject(a, 1020, 1, ALL_USES, 0, 0, 0);
    if (b != nullptr) h[3] = texscroll_addForObject(b, 1020, 1, ALL_USES, 0, 0, 0);
    level_setupState.collisionNode = collision_findNode(5376, 1792);
}

void level34() { scroll(4141, true, 0, -8); }

void level35() {
    texscroll_addForTexture(SCENE_LIST_0, 386, 0, ALL_USES, 0, 0, 8);
    texscroll_addForTexture(SCENE_LIST_0, 295, 0, ALL_USES, 0, 8, 0);
}

void level36() { scroll(2824, false, 0, -8); }

void level37() {
    level_setupState.level37Byte = 0;
    soundLoop({108, -3580, -546, -6129, 18000, 1111, 1100, sound_repeatRandomly, 8});
    soundLoop({108, -2929, -1121, -2158, 18000, 1590, 1580, sound_repeatRandomly, 8});
    soundLoop({108, 497, -1071, -2105, 18000, 2040, 2030, sound_repeatRandomly, 8});
    soundLoop({1567, 26, 0, 0, 12000, 2500, 1800, sound_stopWhenSilent, 0x48});
    soundLoop({1567, 27, 0, 0, 8000, 2000, 1000, sound_stopWhenSilent, 0x48});
}

}  // namespace

// The position in the table is the set-up number, so an entry taken out would shift the ones after
// it; a number with nothing to make holds levelNothing. Only entry 0 is null, and level_runSetup
// returns before calling it.
const LevelInitFn LevelInitTable[LEVEL_INIT_ENTRIES] = {
    nullptr,        level01,        level02,        levelNothing,   level04,        level05,
    level06,        levelNothing,   level08,        level09,        level10,        level11,
    level12,        level13,        level14,        level15,        level16,        level17,
    level18,        level19,        level20,        level21,        level22,        level23,
    level24,        level24,        clearCountdowns, levelNothing,  level28,        clearCountdowns,
    level30,        level31,        level32,        level33,        level34,        level35,
    level36,        level37,
};

void level_runSetup(s32 index) {
    if (index <= 0) return;
    if (index >= LEVEL_INIT_ENTRIES) {
        port_log("[level] set-up function %d is past the table's %d: none runs\n", (int)index,
                 (int)LEVEL_INIT_ENTRIES);
        return;
    }
    LevelInitTable[index]();
}

// Hooks are cleared here so that one installed by the previous level cannot fire in a level that
// installs none. Clearing level_setupState only forgets the quads, the task and the scroll handles
// in it; the memset does not end or free them.
void level_resetSetupState() {
    fxutil_cachePlayerObject();
    level5_reset();
    deformCurve_resetAll();
    memset(level_flagBlock, 0, sizeof level_flagBlock);
    memset(&level_setupState, 0, sizeof level_setupState);
    memset(level_countdowns, 0, sizeof level_countdowns);
    memset(level_gateBlock, 0, sizeof level_gateBlock);
    level_explosionHook = nullptr;
    level_attackHook = nullptr;
    level_shotHitPropHook = nullptr;
    level_projectileHook = nullptr;
}

void level_setEffectDensity() {
    // The shift and the scale of a pair say the same thing, scale = 1 / 2^shift: with three views
    // a count of 40 shifted by 2 is 10, and a rate is multiplied by 0.25. A value outside 0 to 3
    // leaves the previous pair in place.
    switch (playerCountMinusOne) {
    case 0: level_densityByViews = {0, {}, 1.0f}; break;
    case 1: level_densityByViews = {1, {}, 0.5f}; break;
    case 2:
    case 3: level_densityByViews = {2, {}, 0.25f}; break;
    default: break;
    }
    s32 n = playerCount;
    if (n == 2) level_densityByPlayers = {1, {}, 0.5f};
    else if (n == 3 || n == 4) level_densityByPlayers = {2, {}, 0.25f};
    else if (n >= 5 && n <= 8) level_densityByPlayers = {3, {}, 0.125f};
    else if (n >= 9 && n <= 16) level_densityByPlayers = {4, {}, 0.0625f};
    else level_densityByPlayers = {0, {}, 1.0f};
    // Copied after the choice above, and from the view pair: two views with eight players give 1
    // and 0.5 here, while the player pair is 3 and 0.125.
    level_fxThinning = level_densityByViews.shift;
    level_fxDensity = level_densityByViews.scale;
}

// Both arrays also serve the set-ups of levels 26, 28 and 29. Without the test, a call for another
// map would clear state that belongs to it.
void level_resetMap43State(s32 map) {
    if (map != LEVEL_MAP43) return;
    memset(level_gateBlock, 0, sizeof level_gateBlock);
    memset(level_countdowns, 0, sizeof level_countdowns);
}

void fbcopy_reset() {
    fbcopy_alpha = 0;
    fbcopy_pass = 0;
}

// ---- Character-effect starters ----

struct CharacterTaskData {
    // The longer task blocks below begin with this struct, so ch and id have the same offsets in
    // them. The id is a copy from the start of the task and does not follow ch->id.
    Character* ch;
    u8 id;
    u8 pad[3];
};

void charfx44_start(Character* ch) {
    // A light that follows the character: message hook 2, flags 2, 300 ticks,
    // intensity 30, colour (100, 200, 255).
    light_followCharacter(ch, 2, 2, 300, 30, 100, 200, 255, 255, 1);
    struct {
        CharacterTaskData c;
        u32 zero;
    } data = {{ch, ch->id, {}}, 0};
    task(TASK_LIFE, -1, 80, 0, 61, &data, sizeof data, 1);
}

void charfx41_startTask(Character* ch, s32 ownerTag, s32 list) {
    CharacterTaskData data = {ch, ch->id, {}};
    TimedTask* t = task_createSimple(TASK_LIFE, -1, 69, 0, 0, sizeof data, ownerTag, list);
    if (t != nullptr) memcpy(t->data, &data, sizeof data);
}

// The sprite (sub-kind 29, variant 1 or 3) with its 92-byte parameter block
// and the white light beside it: their templates are not given.
static void charfx49_spriteAndLight(Character*, void** sprite, void** light) {
    port_left_out("charfx49_spriteAndLight");
    *sprite = nullptr;
    *light = nullptr;
}

void charfx49_startSprite(Character* ch, s32 ownerTag, s32 list) {
    struct {
        CharacterTaskData c;
        void* sprite;
        void* light;
    } data = {{ch, ch->id, {}}, nullptr, nullptr};
    dbobj_registerCharacterFxTasks();
    TimedTask* t = task_createSimple(TASK_LIFE, -1, CHARFX49_SPRITE_UPDATE, 0, CHARFX49_SPRITE_TASK_KIND, sizeof data,
                                     ownerTag, list);
    // The task is made before the sprite and the light, so when there is none nothing is left
    // without a task to hold it. The block is copied only after both handles are filled in.
    if (t == nullptr) return;
    charfx49_spriteAndLight(ch, &data.sprite, &data.light);
    memcpy(t->data, &data, sizeof data);
}

void charfx49_startTask(Character* ch, s32 ownerTag, s32 list) {
    dbobj_registerCharacterFxTasks();
    CharacterTaskData data = {ch, ch->id, {}};
    TimedTask* t = task_createSimple(TASK_LIFE, -1, 85, 0, 66, sizeof data, ownerTag, list);
    if (t != nullptr) memcpy(t->data, &data, sizeof data);
}

// ---- The player's falling screen streaks ----

enum : s32 {
    STREAKS_TASK_KIND = 60,
    STREAKS_UPDATE = 79,
};

void screenStreaks_start(Player* player, s32 owner, s32 list) {
    // A task without a running timer whose data is the player.
    TimedTask* t = task_createSimple(TASK_LIFE, -1, STREAKS_UPDATE, 0, STREAKS_TASK_KIND, sizeof player, owner, list);
    // sizeof player is the size of a pointer: the task holds the record's address and not a copy,
    // so the record has to outlive the task.
    if (t != nullptr) memcpy(t->data, &player, sizeof player);
}
