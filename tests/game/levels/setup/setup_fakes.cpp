#include "setup_fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/characters/hit.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/Effects/Light/light.h"
#include "game/Effects/Light/light_creators.h"
#include "game/core/math_vec.h"
#include "game/Effects/Fountain/fountain.h"
#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/TextureScroll/texscroll.h"
#include "game/objects/rope.h"
#include "game/objects/viewfx.h"
#include "game/objects/tremor.h"
#include "game/objects/impact_handlers.h"
#include "game/levels/deform.h"
#include "game/levels/beam.h"
#include "game/levels/level_setup.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/sound/sound_effects.h"

std::vector<std::string> setup_calls;
std::vector<TimedTask*> setup_tasks;
float setup_randomFloat = 0.5f;
u32 setup_randomNext = 0;
bool setup_groundFound = false;
float setup_groundHeight = 0.0f;

namespace {
constexpr int POOL = 96;
// A task is 40 bytes of header plus at most 256 bytes of extra data. The sum, 296, is a multiple
// of 8, so every slot in the pool stays aligned to 8 bytes.
constexpr int TASK_BYTES = 40 + 256;
alignas(8) u8 taskPool[POOL][TASK_BYTES];
alignas(8) u8 heapPool[8192];
u32 heapUsed = 0;
u8 fakeLight[64];
}  // namespace

// Both pools are rewound without being cleared, so tasks and heap blocks from before a reset must
// no longer be used: the next ones overlap them. setup_groundHeight keeps its value, which is only
// read once a test sets setup_groundFound again.
void setup_reset() {
    setup_calls.clear();
    setup_tasks.clear();
    heapUsed = 0;
    setup_randomFloat = 0.5f;
    setup_randomNext = 0;
    setup_groundFound = false;
}

// Builds the text that tests match exactly: the name "hit" with 3, 0, 64 and 1 gives "hit(3, 0,
// 64, 1)", and an empty list gives "segtexTable()". Changing the spacing here breaks every such
// comparison.
std::string setup_call(const char* name, std::initializer_list<long> args) {
    std::string s = name;
    s += "(";
    bool first = true;
    for (long a : args) {
        s += (first ? "" : ", ") + std::to_string(a);
        first = false;
    }
    return s + ")";
}

// Looks at the index each task holds now, so a task whose handler was changed after creation is
// found under the new one. The result keeps the order of creation.
std::vector<TimedTask*> setup_tasksWithUpdate(s32 update) {
    std::vector<TimedTask*> out;
    for (TimedTask* t : setup_tasks)
        if (t->updateIndex == update) out.push_back(t);
    return out;
}

// ---- The task list and the heap ----

TimedTask* task_create(s32 timer, s32 expiryIndex, s32 updateIndex, s32 drawIndex, s32 flags, s32 taskKind,
                       u32 extraBytes, s32 ownerTag, s32 list) {
    // Answers null when all 96 slots are taken or more than 256 extra bytes are asked for, so no
    // task can run into its neighbour.
    if (setup_tasks.size() >= POOL || extraBytes > TASK_BYTES - 40) return nullptr;
    // The number of tasks handed out doubles as the next free slot. Entries must therefore never
    // be removed from setup_tasks singly, or a live task would be handed out again.
    TimedTask* t = (TimedTask*)taskPool[setup_tasks.size()];
    // The fill makes data that the caller forgot to set stand out, where zeros might pass for a
    // proper value.
    memset(t, 0xEE, TASK_BYTES);  // creation leaves the data uncleared
    t->timer = (s16)timer;
    t->expiryIndex = (s8)expiryIndex;
    t->updateIndex = (s8)updateIndex;
    t->drawIndex = (s8)drawIndex;
    t->flags = (u8)flags;
    t->taskKind = (u8)taskKind;
    t->ownerTag = (u8)ownerTag;
    t->list = (u8)list;
    setup_tasks.push_back(t);
    return t;
}
TimedTask* task_createSimple(s32 timer, s32 expiryIndex, s32 updateIndex, s32 flags, s32 taskKind, u32 extraBytes,
                             s32 ownerTag, s32 list) {
    // A simple task is one without a draw handler, marked by the index -1.
    return task_create(timer, expiryIndex, updateIndex, -1, flags, taskKind, extraBytes, ownerTag, list);
}
void* heap_alloc(u32 size, s32, s32, s32, s32) {
    // Sizes are rounded up to a multiple of 8, 13 becoming 16, so each block starts aligned.
    // Blocks are handed out one after the other, uncleared, and are given back only by
    // setup_reset; a request that does not fit gets null.
    size = (size + 7) & ~7u;
    if (heapUsed + size > sizeof heapPool) return nullptr;
    void* p = heapPool + heapUsed;
    heapUsed += size;
    return p;
}

// ---- Randomness and the ground ----

u32 port_traced_random_next() { return setup_randomNext; }
// Shares its value with port_traced_random_next. The answers stay the same from call to call until
// the test changes them.
u32 port_traced_random_bits() { return setup_randomNext; }
float port_traced_random_float() { return setup_randomFloat; }
s32 collision_findGround(const Vec3f*, s32, GroundHit* hit, float) {
    // The position asked about is ignored. On a miss the hit record is left untouched, so callers
    // have to check the result before reading the height.
    if (!setup_groundFound) return 0;
    hit->height = setup_groundHeight;
    return 1;
}
CollisionNode* collision_findNode(s32, s32) { return nullptr; }
void collision_selectArea(s32) {}
void collision_selectAreaTraced(s32) {}

// ---- Routines of other modules ----

s32 texscroll_addForTexture(s32 list, s32 texture, s32 is32, s32 use, s32 second, s32 s, s32 t) {
    setup_calls.push_back(setup_call("scroll", {list, texture, is32, use, second, s, t}));
    return 1;
}
// The prop and the two unnamed numbers are not logged, so a test cannot tell from the text which
// object was given.
s32 texscroll_addForObject(Prop*, s32 texture, s32 is32, s32, s32, s32 s, s32 t) {
    setup_calls.push_back(setup_call("scrollObject", {texture, is32, s, t}));
    return 1;
}
DripArea* fx_createLevelArea(const LevelAreaBlock* b, s32 flag) {
    // Corner and size are cut to whole numbers for the log, so 10.7 reads as 10, and the size's
    // middle component is left out.
    setup_calls.push_back(setup_call("levelArea", {b->yawBase, (long)b->corner[0], (long)b->corner[1],
                                                   (long)b->corner[2], (long)b->size[0], (long)b->size[2], flag}));
    return nullptr;
}
Rope* rope_create(const RopeParams* record, s32) {
    const u8* r = (const u8*)record;
    float length;
    // The record is read as raw bytes: its first byte, and a float at offset 28. Copying the float
    // avoids a misaligned read, but both offsets must follow the layout of RopeParams.
    memcpy(&length, r + 28, 4);
    setup_calls.push_back(setup_call("rope", {r[0], (long)length}));
    return nullptr;
}
void deformWave_attach(s32 a, s32 b, s32 c, s32 d, float e, float f, s32 g, s32 h, s32 i, s32 j, s32, s32, s32, s32,
                       s32, s32) {
    // The two floats lose their fractions, and the last six arguments do not appear in the log.
    setup_calls.push_back(setup_call("wave", {a, b, c, d, (long)e, (long)f, g, h, i, j}));
}
// The 40 is a fixed part of the logged text and does not come from the caller.
void deformCurve_create(s32 kind) { setup_calls.push_back(setup_call("curve", {kind, 40})); }
// Names pushed directly are logged without brackets, so a test has to look for "tremor" and not
// "tremor()".
void fxtask_startTremor() { setup_calls.push_back("tremor"); }
void lighting_setGroupState(s32 group, s32 on) { setup_calls.push_back(setup_call("lightGroup", {group, on})); }
void segtex_setLevel(s32 level) { setup_calls.push_back(setup_call("segtex", {level})); }
void segtex_createTable() { setup_calls.push_back(setup_call("segtexTable", {})); }
void fxutil_cachePlayerObject() { setup_calls.push_back("cachePlayer"); }
s32 sound_queue(s32 id, s32 x, s32 y, s32 z, s32 volume, s32 far, s32 near, SoundRequestCallback, u32, u32,
                u32 flags, s32) {
    setup_calls.push_back(setup_call("sound", {id, x, y, z, volume, far, near, (long)flags}));
    return 1;
}
Light* lighting_createLight(s32 x, s32 y, s32 z, s32 intensity, s32 r, s32 g, s32 b, s32 radius, s32 flag, s32 group) {
    // light_create logs under the same name. The two are told apart by their number of values: ten
    // here, thirteen there.
    setup_calls.push_back(setup_call("light", {x, y, z, intensity, r, g, b, radius, flag, group}));
    // Every caller gets the same non-null block, so code that goes on to use its light can do so,
    // but one light's data overwrites another's.
    return (Light*)fakeLight;
}
void lighting_offerAmbient(s32 r, s32 g, s32 b, s32 priority) {
    setup_calls.push_back(setup_call("ambient", {r, g, b, priority}));
}
void effect_spawnById(Light*, s32 id) { setup_calls.push_back(setup_call("preset", {id})); }
void effect_spawnSmallById(s32 id, s32) { setup_calls.push_back(setup_call("smallPreset", {id})); }
FxSprite* fxsprite_spawnScaledPreset(const Vec3f*, const float*, s32, s32, float, float, float, const Vec3f*, s32,
                                     s32, s32, s32 image, s32 mode, s32, s32, s32, s32, s32) {
    setup_calls.push_back(setup_call("sprite", {image, mode}));
    return nullptr;
}
LightEffect* light_createPresetAt(const u8* params, const s32* at, s32 red, s32 green, s32 blue, s32, s32, s32, s32,
                                  s32, s32) {
    s16 life;
    // The life is copied in the machine's own byte order, whereas the first two bytes are joined
    // with the high one first: 1 and 2 are logged as 258.
    memcpy(&life, params + 2, 2);
    setup_calls.push_back(
        setup_call("presetLight", {params[0] << 8 | params[1], life, at[0], at[1], at[2], red, green, blue}));
    return nullptr;
}
LightEffect* light_create(const u8* params, const s32* at, s32 intensity, s32 red, s32 green, s32 blue, s32 mask,
                          s32 off, s32 extraBytes, s32, s32) {
    s16 timer;
    memcpy(&timer, params + 2, 2);
    // The second byte is logged as a signed number, so 0xFF reads as -1.
    setup_calls.push_back(setup_call("light", {params[0], (s8)params[1], timer, at[0], at[1], at[2], intensity, red,
                                               green, blue, mask, off, extraBytes}));
    return nullptr;
}
void character_applyHit(Character*, Character*, const HitRecord*, const HitRecord*, s32 kind, s32 victim,
                        s32 strength) {
    setup_calls.push_back(setup_call("applyHit", {kind, victim, strength}));
}
s32 character_hit(Character* ch, s32 flags, s32 heading, s32 source) {
    // The character is logged as its slot number, worked out from its place in the array, so ch
    // must point into characters.
    setup_calls.push_back(setup_call("hit", {(long)(ch - characters), flags, heading, source}));
    return 1;
}
void blood_sprayFromCharacter(Character*, s32, s32, s32, s32, s32, s32, s32) { setup_calls.push_back("blood"); }
void character_makeCorpse(Character*) { setup_calls.push_back("corpse"); }
void character_kill(Character*, s32 how) { setup_calls.push_back(setup_call("kill", {how})); }
