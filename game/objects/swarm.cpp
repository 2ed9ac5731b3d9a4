// Flocks of small animated flyers (object kinds 10, 19 to 24, 68 and 69) and the eleven model slots that load their
// effect models from the ROM on demand.

#include "game/objects/swarm.h"

#include <cmath>
#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/dl_cache.h"
#include "game/core/heap.h"
#include "game/core/math_random.h"
#include "game/core/math_trig.h"
#include "game/core/rom_assets.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/prop_hooks.h"
#include "game/objects/drift.h"
#include "game/objects/homingfx.h"
#include "game/Effects/SmallHooks/wing_flap.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "port_convert.h"
#include "port_ram.h"

// Spawns flocks of flyers, moves and fades them each update, and shares a small set of loaded
// models between them. A start claims a free handle, loads the model slots its setup needs and
// creates flyers that carry the handle and a slot number. Each live flyer then marks its slot as
// in use, while the slot upkeep animates the wing vertices once for all users of the slot and
// steps unmarked slots down towards release. Drawing depends on that shared block: a slot must be
// loaded before its flyers are created, and a flyer whose slot has gone kills itself.
GAME_BSS2 ModelSlot swarm_slots[SWARM_SLOTS];
// Address of each slot's setup display list; 0 means there is none, and both the flyers and the
// upkeep then treat the slot as unusable.
GAME_BSS2 u32 swarm_setupLists[SWARM_SLOTS];
// Ageing counter: users set it to 1 and the upkeep steps it 1, 0, -1, -2, where it stays until
// someone marks the slot again.
GAME_BSS2 s8 swarm_slotStates[SWARM_SLOTS];
GAME_BSS2 u32 swarm_slotSizes[SWARM_SLOTS];
// Nonzero while a handle is taken. Clearing an entry makes the bound and the resting flyers with
// that handle fade out.
GAME_BSS2 u8 swarm_handleSlots[SWARM_HANDLES];
// Ticks until a kind 19 flock may sound again, shared by the flyers with the same handle.
GAME_BSS2 u8 swarm_countdowns[SWARM_HANDLES];

namespace {

enum : s32 {
    ASSET_DIR = 2,
    ASSET_TABLE = 9,
    TEXTURE_PRIORITY = 62,
    ENTRY_VERTICES = 0,     // words of the loaded table: addresses of its parts
    ENTRY_SECOND = 2,
    ENTRY_SETUP = 4,
    ENTRY_DRAW = 6,
    TABLE_BYTES = 32,       // four entries of two words
    SLOT7_WING_BYTES = 0x140,  // the last wing vertex written starts at 0x130
    PAIR_WING_BYTES = 9 * 16,  // vertices 0..8
    KIND10_SOUND = 162,
    KIND19_SOUND = 16,
    SOUND_VOLUME = 32000,
    SOUND_NEAR = 1000,
    SOUND_FAR = 4000,
    KIND19_RANGE = 4000,
    // The scripted exit runs only on this map, in this cutscene; EXIT_X and EXIT_Z are the centre
    // of the spiral, and a flyer below EXIT_FLOOR is killed.
    EXIT_MAP = 6,
    EXIT_CUTSCENE = 15,
    EXIT_X = -3478,
    EXIT_Z = 3858,
    EXIT_FLOOR = -3100,
    SETUP_HOMING = 0,
    SETUP_HOMING_FIRST = 1,
    SETUP_BIRDS = 2,
    SETUP_KIND10 = 3,
    SETUP_RESTING = 4,
    SETUP_BUTTERFLIES = 5,
    SETUP_PAIR = 6,
    SETUP_KIND20 = 7,
    SETUP_NOTHING = 8,
    SETUP_LEAVES = 9,
    SETUP_FLYING19 = 10,
    SETUP_BUTTERFLIES_LOW = 11,
    HOMING_ID = 254,
    HOMING_LIFE = 0x7FFF,
};

// The cast keeps the low 32 bits, so it suits only pointers that fit in 32 bits, as the display
// list words require.
u32 address(const void* p) { return (u32)(uintptr_t)p; }

// The sums are made in 64 bits so that a word near the top of the address range cannot wrap round
// and pass the test.
bool inBlock(u32 word, u32 block, u32 size, u32 bytes) {
    return word >= block && (u64)word + bytes <= (u64)block + size;
}

// The vertex bytes that the wing flapping of a slot writes.
u32 wingBytes(s32 n) {
    // The flapping writes at fixed offsets with no check of its own, so these sizes must grow with
    // any new offset: 0x130 plus one 16-byte vertex gives 0x140.
    if (n == 7 || n == 10) return SLOT7_WING_BYTES;
    if (n == 8 || n == 9) return PAIR_WING_BYTES;
    return 16;
}

// Loads asset 173 + asset into slot n's record (no texture resolution); the
// block is refused when its words do not point into it or when it is too
// small for the wing vertices that the upkeep writes.
bool loadInto(s32 n, s32 asset) {
    u32 size = 0;
    s32 count = 0;
    AssetDirEntry* t = rom_loadAssetTable(&size, 0, &count, 3, ASSET_DIR, ASSET_TABLE, SWARM_ASSET_BASE + asset);
    if (t == nullptr) return false;
    // The conversion has to come first, because the address checks below read the converted words.
    port_convert_effect_model(t, size, count);
    u32* w = (u32*)t;
    u32 b = address(t);
    // The short-block test stands first so that the entry words are read only from a block that
    // holds all 32 bytes of the table.
    if (size < TABLE_BYTES || count < 4 || !inBlock(w[ENTRY_VERTICES], b, size, 16) ||
        !inBlock(w[ENTRY_SECOND], b, size, wingBytes(n)) || !inBlock(w[ENTRY_SETUP], b, size, 8) ||
        !inBlock(w[ENTRY_DRAW], b, size, 8)) {
        port_log("swarm slot %d: model %d of %u bytes does not hold its parts\n", (int)n,
                 (int)(SWARM_ASSET_BASE + asset), (unsigned)size);
        heap_free(t);
        return false;
    }
    // The record is written only after the checks pass, so a refused load leaves it as it was. An
    // old block would be overwritten without being freed, so the slot must be empty on entry.
    ModelSlot& s = swarm_slots[n];
    s.block = w;
    s.modelWord = w[ENTRY_VERTICES];
    s.vertices = w[ENTRY_SECOND];
    s.drawList = w[ENTRY_DRAW];
    s.textureList = nullptr;
    swarm_setupLists[n] = w[ENTRY_SETUP];
    swarm_slotSizes[n] = size;
    return true;
}

// Gives null for a player outside 0..3 or before the records exist; callers then go without a
// direction to or from the player.
Character* playerCharacter(s32 player) {
    if (player < 0 || player > 3 || playerRecords == nullptr) return nullptr;
    return player_get(player)->character;
}

// The byte direction from (x, z) to (tx, tz), 0 along +z, 64 along +x.
s32 byteDirection(float x, float z, float tx, float tz) {
    // Adding 0.5 before the floor rounds to the nearest step, and the mask wraps negative angles:
    // straight along -x is -90 degrees, -64 steps, which becomes 192.
    return (s32)floorf(atan2f(tx - x, tz - z) * MATH_RAD_TO_BYTE_ANGLE + 0.5f) & 0xFF;
}

// Brings a heading into 0..360 with 360 left out: 370 becomes 10 and -15 becomes 345. It loops
// once per turn, so it is meant for values only a few turns off.
float wrap360(float h) {
    while (h >= 360.0f) h -= 360.0f;
    while (h < 0.0f) h += 360.0f;
    return h;
}

// Signed difference to - from in degrees, -180..180.
float degreeDiff(float to, float from) {
    // The wrap picks the shorter way round: from 350 to 10 the plain difference is -340, which
    // becomes 20.
    float d = to - from;
    while (d > 180.0f) d -= 360.0f;
    while (d < -180.0f) d += 360.0f;
    return d;
}

// Whether a point shows in view v: inside the view's near and far limits
// and its field of view.
bool inView(s32 v, float x, float y, float z, float far) {
    // Without views nothing counts as seen, so a flyer that is culled when unseen would be killed.
    if (view_views == nullptr) return false;
    const View& vw = view_views[v];
    // The tangents of the half angles (pi / 360 takes degrees to half-angle radians).
    float fx = tanf(vw.fovH * (MATH_PI / 360.0f)), fy = tanf(vw.fovV * (MATH_PI / 360.0f));
    // The projection takes the inverse tangents as scales; the fallback of 1 avoids dividing by
    // zero for an empty field of view.
    fx = fx > 0.0f ? 1.0f / fx : 1.0f;
    fy = fy > 0.0f ? 1.0f / fy : 1.0f;
    return prop_projectPoint(&view_cameraMatrices[v].m[0][0], nullptr, nullptr, x, y, z, view_defaultNear, far, fx,
                             fy) == 0;
}

Flyer* newFlyer(s32 kind, s32 handle, s32 slot) {
    // Creation may be refused when memory is short, and the spawning loops stop at the first null.
    Flyer* f = (Flyer*)object_create(kind, 0, SWARM_FLYER_SIZE, 1, OBJECT_NO_OWNER, HEAP_MODE_REFUSE);
    if (f == nullptr) return nullptr;
    // Only the part after the header is cleared, since object_create has filled the header. The
    // zeros matter: alpha 0 starts the fade-in, sound 0 means no sound and climbTimer 0 makes the
    // climb cycle pick a target on its first update.
    memset((u8*)f + sizeof(ObjectHeader), 0, SWARM_FLYER_SIZE - sizeof(ObjectHeader));
    f->handle = (u8)handle;
    f->slot = (u8)slot;
    f->modelWord = swarm_slots[slot].modelWord;
    // State 2 flies on while the turn dies away, state 3 turns towards targetHeading, and state 0
    // rests on the ground.
    f->state = 2;
    return f;
}

// Samples the ground from the flyer's current position, so x, y and z must be set first. It stores
// the height and surface word but does not move the flyer.
void takeGround(Flyer* f) {
    CollisionTri tri = {};
    f->groundY = (float)collision_groundHeightAt((s32)f->x, (s32)f->y, (s32)f->z, &tri);
    f->surface = tri.v[0];
}

// Two bits of the surface word select one of four brightness steps: 0 to 3 give 255, 191, 127 and
// 63.
u8 surfaceShade(u32 surface) { return (u8)(255 - ((surface >> 5) & 3) * 64); }

}  // namespace

// Two slots may serve one kind: slots 0 and 1 are both kind 10, and slots 7 and 10 both kind 19.
// The order matters, because the setup list is taken from the first match.
const u8 swarm_slotKinds[SWARM_SLOTS] = {10, 10, 21, 22, 23, 24, 20, 19, 68, 69, 19};

// Indexed by slot, not by kind. The eight values at the end of a row serve twice: the upkeep
// animates a copy of them, and the flight reads the first and third of the constant row as limits
// for swapping the vertex set.
const SwarmFlightRow swarm_flightRows[SWARM_SLOTS] = {
    /*  0 */ {10, 8, 60, 60, 40.0f, 40.0f, 10.0f, 4.0f, 2.0f, {0, 0, 0, 17, 45, -45, 35, 0}},
    /*  1 */ {12, 8, 60, 60, 40.0f, 40.0f, 10.0f, 4.0f, 2.0f, {0, 0, 0, 15, 45, -45, 35, 0}},
    /*  2 */ {2, 1, 10, 10, 40.0f, 40.0f, 5.0f, 8.0f, 4.0f, {0, 0, 0, 10, 75, 10, 49, 0}},
    /*  3 */ {2, 1, 10, 10, 40.0f, 40.0f, 5.0f, 8.0f, 4.0f, {0, 0, 0, 9, 75, 10, 49, 0}},
    /*  4 */ {2, 1, 10, 10, 40.0f, 40.0f, 5.0f, 8.0f, 4.0f, {0, 0, 0, 8, 75, 10, 49, 0}},
    /*  5 */ {2, 1, 10, 10, 40.0f, 40.0f, 5.0f, 8.0f, 4.0f, {0, 0, 0, 10, 75, 10, 49, 0}},
    /*  6 */ {4, 1, 20, 20, 40.0f, 40.0f, 10.0f, 4.0f, 2.0f, {0, 0, 0, 10, 20, -20, 471, 0}},
    /*  7 */ {10, 4, 60, 60, 40.0f, 40.0f, 10.0f, 4.0f, 2.0f, {0, 35, 17.5f, 12.5f, 45, -45, 29, 72}},
    /*  8 */ {6, 2, 120, 120, 40.0f, 40.0f, 5.0f, 8.0f, 4.0f, {10, 40, 0, 0, 21, 5, 25, 0}},
    /*  9 */ {6, 2, 120, 120, 40.0f, 40.0f, 5.0f, 8.0f, 4.0f, {10, 40, 0, 0, 21, 5, 25, 0}},
    /* 10 */ {2, 1, 60, 60, 40.0f, 40.0f, 10.0f, 4.0f, 2.0f, {0, 35, 17.5f, 12.5f, 45, -45, 29, 72}},
};

// The rows' wing animation values are stepped in place by the upkeep.
static GAME_BSS2 float swarm_animState[SWARM_SLOTS][8];
// Cleared by the full reset, so the next use copies the rows again and the wing phases start from
// their table values.
static GAME_BSS2 u8 swarm_animReady;

static float* swarm_anim(s32 n) {
    if (!swarm_animReady) {
        // 32 bytes are the eight floats of one row. The constant rows stay untouched because the
        // flight also reads them.
        for (s32 i = 0; i < SWARM_SLOTS; i++) memcpy(swarm_animState[i], swarm_flightRows[i].anim, 32);
        swarm_animReady = 1;
    }
    return swarm_animState[n];
}

// ---- Slots ----

s32 swarm_loadSlot(s32 n) {
    if (!loadInto(n, n)) return 0;
    // Runs after the load because it needs the setup list address. The texture list it fills is
    // what freeing the slot later releases.
    texture_resolveDisplayList((DisplayListCommand*)port_ram_ptr(swarm_setupLists[n]), 0, 1, TEXTURE_PRIORITY,
                               &swarm_slots[n].textureList);
    // The fresh mark keeps the slot from being released before its first flyer has had an update
    // to mark it.
    swarm_slotStates[n] = 1;
    return 1;
}

// Does nothing for a loaded slot and returns no result, so callers test the block afterwards to
// learn whether the load worked.
void swarm_ensureSlot(s32 n) {
    if (swarm_slots[n].block == nullptr) swarm_loadSlot(n);
}

// Slot n + 1 holds the second part of slot n's model: its own block, drawn
// with slot n's lists.
void swarm_loadSlotWithPart(s32 n) {
    swarm_ensureSlot(n);
    if (swarm_slots[n].block == nullptr || swarm_slots[n + 1].block != nullptr) return;
    if (!loadInto(n + 1, n + 1)) return;
    // Both lists lie inside slot n's block, so slot n + 1 can only be drawn while slot n stays
    // loaded.
    swarm_slots[n + 1].drawList = swarm_slots[n].drawList;
    swarm_setupLists[n + 1] = swarm_setupLists[n];
    // The textures belong to slot n; a null list here keeps them from being released twice.
    swarm_slots[n + 1].textureList = nullptr;
    swarm_slotStates[n + 1] = 1;
}

// Unlike the variant above, the next slot resolves its own textures and keeps its own setup list,
// and borrows only the draw list.
void swarm_loadSlotAndNext(s32 n) {
    swarm_ensureSlot(n);
    if (swarm_slots[n].block == nullptr || swarm_slots[n + 1].block != nullptr) return;
    if (swarm_loadSlot(n + 1)) swarm_slots[n + 1].drawList = swarm_slots[n].drawList;
}

// The target gets its own block and lists but no texture resolution, and is loaded only once the
// source is present.
void swarm_loadSlotFrom(s32 source, s32 target) {
    swarm_ensureSlot(source);
    if (swarm_slots[source].block == nullptr || swarm_slots[target].block != nullptr) return;
    if (loadInto(target, target)) swarm_slotStates[target] = 1;
}

// Every slot owns the block it loaded and frees only that one.
void swarm_freeSlot(s32 n) {
    ModelSlot& s = swarm_slots[n];
    // The textures go first, then the block, and the cleared record marks the slot as empty for
    // the next load.
    if (s.textureList != nullptr) texture_releaseList(s.textureList);
    if (s.block != nullptr) heap_free(s.block);
    s = ModelSlot{};
    swarm_setupLists[n] = 0;
    swarm_slotSizes[n] = 0;
}

// Forgets the slots without freeing blocks or textures, so it fits only where that memory is
// reclaimed in another way.
void swarm_resetAll() {
    memset(swarm_handleSlots, 0, sizeof swarm_handleSlots);
    memset(swarm_countdowns, 0, sizeof swarm_countdowns);
    memset(swarm_slots, 0, sizeof swarm_slots);
    memset(swarm_setupLists, 0, sizeof swarm_setupLists);
    memset(swarm_slotSizes, 0, sizeof swarm_slotSizes);
    for (s8& s : swarm_slotStates) s = SWARM_SLOT_RELEASE;
    swarm_animReady = 0;
}

// The order counts: slots without a block are retired first, marked slots are then animated,
// expired ones are freed, and only at the end do the marks age. Ageing first would turn a fresh 1
// into 0 and its wings would not move.
void swarm_updateSlots() {
    for (s32 n = 0; n < SWARM_SLOTS; n++)
        if (swarm_slotStates[n] >= -1 && (swarm_slots[n].block == nullptr || swarm_setupLists[n] == 0))
            swarm_slotStates[n] = SWARM_SLOT_RELEASE;
    // Stops at zero instead of wrapping: with 2 ticks, 5 becomes 3 and 1 becomes 0, not 255.
    for (u8& c : swarm_countdowns) c = (u8)(c > game_frameTicks ? c - game_frameTicks : 0);
    for (s32 n = 0; n <= 6; n++) {
        if (swarm_slotStates[n] != 1) continue;
        float* a = swarm_anim(n);
        swarm_flapWings(&a[0], swarm_slots[n].vertices, &a[3], nullptr, 10, a[6], a[4], a[5]);
        if (n >= 2 && n <= 4) swarm_flapWings(&a[0], swarm_slots[n].vertices, &a[3], nullptr, 9, a[6], a[4], a[5]);
    }
    if (swarm_slotStates[7] == 1) {
        swarm_flapSlot7();
        // Kind 19 flyers mark slot 7 only, yet resting ones are drawn from slot 10, so slot 10 is
        // kept alive along with it.
        swarm_slotStates[10] = 1;
    }
    if (swarm_slotStates[8] == 1 || swarm_slotStates[9] == 1) swarm_flapSlotPair();
    for (s32 n = 0; n < SWARM_SLOTS; n++)
        if (swarm_slotStates[n] == SWARM_SLOT_RELEASE && swarm_slots[n].block != nullptr) swarm_freeSlot(n);
    for (s8& s : swarm_slotStates) {
        if (s > 0) s = 0;
        else if (s == 0 || s == -1) s--;
    }
}

// The offset is in bytes. Only x and y of the vertex are replaced; its other values stay as
// loaded.
static void swarm_setWing(u32 vertices, u32 offset, float x, float y) {
    s16* v = (s16*)port_ram_ptr(vertices + offset);
    v[0] = (s16)x;
    v[1] = (s16)y;
}

void swarm_flapSlot7() {
    const ModelSlot& s = swarm_slots[7];
    if (s.block == nullptr) return;
    float* a = swarm_anim(7);
    float phase = a[3], amplitude = a[4];
    // The outer wing angle trails the inner by 30 degrees of phase, which makes the wing bend. At
    // phase 90 with amplitude 45, w1 is 45 and w2 about 39.
    float w1 = amplitude * sinf(phase * MATH_DEG_TO_RAD), w2 = amplitude * sinf((phase - 30.0f) * MATH_DEG_TO_RAD);
    float inner = a[6], outer = a[7];
    float ix = inner * cosf(w1 * MATH_DEG_TO_RAD), iy = inner * sinf(w1 * MATH_DEG_TO_RAD);
    // Both radii are measured from the body, not from the inner joint. With 29 and 72 in that
    // case, the inner point is stored as (20, 20) and the outer as (55, 45), since the casts drop
    // the fraction.
    float ox = outer * cosf(w2 * MATH_DEG_TO_RAD), oy = outer * sinf(w2 * MATH_DEG_TO_RAD);
    // The two sides mirror each other: x changes sign and y is shared.
    swarm_setWing(s.vertices, 0xA0, -ix, iy);
    swarm_setWing(s.vertices, 0xB0, -ix, iy);
    swarm_setWing(s.vertices, 0x110, ix, iy);
    swarm_setWing(s.vertices, 0x120, ix, iy);
    swarm_setWing(s.vertices, 0xE0, -ox, oy);
    swarm_setWing(s.vertices, 0x130, ox, oy);
    a[0] = w1;
    phase += a[1];
    while (phase >= 360.0f) phase -= 360.0f;
    a[3] = phase;
}

void swarm_flapSlotPair() {
    float* a = swarm_anim(8);
    for (s32 k = 0; k < 2; k++) {
        const ModelSlot& s = swarm_slots[8 + k];
        float& phase = a[2 + k];  // the two phases at 32 and 36
        if (s.block != nullptr) {
            float x = a[4] * sinf(phase * MATH_DEG_TO_RAD);
            // A vertex is eight 16-bit values, so v[k * 8] is the x of vertex k. At phase 90 with
            // amplitude 21, vertices 2 and 3 get 21, vertex 6 gets 7 (from 7.5) and vertex 8 gets
            // -28 (from -28.5).
            s16* v = (s16*)port_ram_ptr(s.vertices);
            v[2 * 8] = v[3 * 8] = (s16)x;
            v[6 * 8] = (s16)(-x * 0.5f + 18.0f);
            v[8 * 8] = (s16)(-x * 0.5f - 18.0f);
        }
        // The phase advances even when this slot has no block, so the two slots keep their timing
        // relative to each other.
        phase += a[0];
        while (phase >= 360.0f) phase -= 360.0f;
    }
}

// Emits the shared setup list of a kind. The search ends at the first slot of that kind even when
// it has no list, and gfx then comes back unchanged.
DisplayListCommand* swarm_drawSlotList(DisplayListCommand* gfx, s32 kind, s32, s32) {
    for (s32 n = 0; n < SWARM_SLOTS; n++) {
        if (swarm_slotKinds[n] != kind) continue;
        if (swarm_setupLists[n] != 0) gfx = dl_emit(gfx, dl_word(DL_OP_DL), swarm_setupLists[n]);
        break;
    }
    return gfx;
}

// ---- Flocks ----

void swarm_createKind20(s32 count, s32 handle, s32 x, s32 y, float scaleBase, float scaleRange, s32 z, s32 outer,
                        s32 player, s32 height, s32 inner, s32 flags, s32 kindBase, s32 kindChoices, s32 slotBase,
                        s32 slotMask, s32 mode, s32) {
    if (outer < 1 && (flags & SWARM_CLIMB_CYCLE)) return;
    float baseHeading = 0.0f;
    if (flags & 0x10000) {
        Character* ch = playerCharacter(player);
        if (ch != nullptr) {
            // The vector runs from the player to the spawn point, so this flock sets off away from
            // the player.
            Vec3f d = {(float)x - ch->posX, 0.0f, (float)z - ch->posZ};
            baseHeading = vec_yawDegrees(&d);
        }
    }
    for (s32 i = 0; i < count; i++) {
        s32 choice = kindChoices > 0 ? (s32)math_randomBelow((u32)kindChoices) : 0;
        // A mask of -1 ties the slot to the kind choice: base kind 21 and base slot 2 with choice
        // 1 give kind 22 in slot 3. Mask 0 always takes the base slot, and other masks pick by
        // random bits.
        s32 slot = slotBase + (slotMask == -1  ? choice
                               : slotMask == 0 ? 0
                                               : (s32)(port_traced_random_next() & (u32)slotMask));
        Flyer* f = newFlyer(kindBase + choice, handle, slot);
        if (f == nullptr) return;
        s32 span = outer - inner;
        // The signed remainder can fall either side of zero, and the inner distance is then added
        // outwards. With outer 160 and inner 32, span is 128: -100 becomes -132 and 0 becomes 32,
        // so each axis ends 32 to 159 units from the centre.
        s32 px = span > 0 ? (s32)port_traced_random_next() % span : 0,
            pz = span > 0 ? (s32)port_traced_random_next() % span : 0;
        f->x = (float)(x + px + (px < 0 ? -inner : inner));
        f->z = (float)(z + pz + (pz < 0 ? -inner : inner));
        // Must be set before the ground is sampled, since the sampling starts from the flyer's own
        // height.
        f->y = (float)y;
        if ((mode & 1) || height == 0) {
            takeGround(f);
            f->y = f->groundY;
        } else {
            f->y = (float)(y + (s32)math_randomBelow((u32)height));
        }
        // Gives 10 to 24, but the first update clamps it to the limits of the slot's row.
        f->speed = (s16)(10 + math_randomBelow(15));
        f->acceleration = 0;
        if (flags & 0x10000)
            f->heading = wrap360(baseHeading + (float)((s32)(port_traced_random_next() & 31) - 15));
        else
            f->heading = (float)(math_randomBelow(360));
        if (flags & 0x20000) {
            f->climb = (float)((s32)(port_traced_random_next() & 31) - 15);
            f->climbDirection = -1.0f;
        }
        f->turnSpeed = (float)((s32)(port_traced_random_next() & 255) - 128) * 0.01f;
        // The random factor runs from 0 to just under 2, so a base of 0.8 and a range of 0.5 give
        // scales from 0.8 to just under 1.8.
        f->scale = scaleBase + (float)(port_traced_random_next() & 0xFFFF) / 32768.0f * scaleRange;
        f->homeX = (s16)x, f->homeY = (s16)y, f->homeZ = (s16)z;
        f->outerRadius = (s16)outer, f->innerRadius = (s16)inner, f->heightRange = (s16)height;
        // The field holds 16 bits, so 0x10000 and 0x20000 drop out here: they steer only the
        // spawning, and 0x30003 is stored as 3.
        f->flags = (u16)flags;
        // One flyer carries the sound for the whole flock; if it is killed, the sound stops
        // although the others fly on.
        if (kindBase == 10 && i == 0)
            f->sound = (s16)sound_startAt(0, KIND10_SOUND, SOUND_VOLUME, 0, 0, 0, (s32)f->x, (s32)f->y, (s32)f->z,
                                          SOUND_NEAR, SOUND_FAR);
        if (mode & 1) {
            f->flags |= SWARM_FOLLOW_GROUND;
            // Starts at the shade of the ground below, so the flyer does not visibly drift to it
            // after spawning.
            f->shade = surfaceShade(f->surface);
        } else {
            f->shade = 255;
        }
    }
}

// Sends the flock towards the player from a box about 63 units either way. It loads nothing
// itself: slots 0 and 1 have to be loaded already, because the flyers copy their vertex address at
// creation.
void swarm_createKind10(s32 count, s32 handle, s32 x, s32 y, s32 z, s32 player) {
    Character* ch = playerCharacter(player);
    float toPlayer = 0.0f;
    if (ch != nullptr) {
        Vec3f d = {ch->posX - (float)x, 0.0f, ch->posZ - (float)z};
        toPlayer = vec_yawDegrees(&d);
    }
    for (s32 i = 0; i < count; i++) {
        s32 slot = (s32)(port_traced_random_next() & 1);
        Flyer* f = newFlyer(10, handle, slot);
        if (f == nullptr) return;
        f->x = (float)(x + (s32)(port_traced_random_next() & 127) - 63);
        f->z = (float)(z + (s32)(port_traced_random_next() & 127) - 63);
        f->y = (float)y;
        f->speed = (s16)(10 + math_randomBelow(15));
        // Adds one to the speed each update until the row's maximum holds it.
        f->acceleration = 1;
        f->heading = wrap360(toPlayer + (float)((s32)(port_traced_random_next() & 31) - 15));
        f->climbDirection = -1.0f;
        f->turnSpeed = (float)((s32)(port_traced_random_next() & 255) - 128) * 0.01f;
        f->scale = 0.8f + (float)(port_traced_random_next() & 0xFFFF) / 32768.0f * 0.5f;
        f->homeX = (s16)x, f->homeY = (s16)y, f->homeZ = (s16)z;
        f->flags = 3;
        f->shade = 255;
        if (i == 0)
            f->sound = (s16)sound_startAt(0, KIND10_SOUND, SOUND_VOLUME, 0, 0, 0, (s32)f->x, (s32)f->y, (s32)f->z,
                                          SOUND_NEAR, SOUND_FAR);
    }
}

void swarm_createKind19(s32 count, s32 handle, s32 x, s32 y, s32 z, s32 outer, s32 height, s32 flying) {
    for (s32 i = 0; i < count; i++) {
        Flyer* f = newFlyer(19, handle, 7);
        if (f == nullptr) return;
        // The flyer belongs to slot 7 for its lifetime and lists, but its vertices come from slot
        // 10.
        f->modelWord = swarm_slots[10].modelWord;
        s32 side = outer > 0 ? outer : 1;
        // Centres the square on x: a side of 100 gives x - 50 to x + 49. The minimum side of 1
        // keeps the random range above zero.
        f->x = (float)(x - side / 2 + (s32)math_randomBelow((u32)side));
        f->z = (float)(z - side / 2 + (s32)math_randomBelow((u32)side));
        f->y = (float)y;
        CollisionTri tri = {};
        s32 ground = collision_groundHeightAt((s32)f->x, y, (s32)f->z, &tri);
        // -10000 is the height reported where there is no ground. The flyer is dropped and not
        // retried, so a flock can come out smaller than count.
        if (ground == -10000) {
            object_free(&f->head);
            continue;
        }
        f->groundY = (float)ground;
        f->surface = tri.v[0];
        f->speed = (s16)(4 + math_randomBelow(3));
        f->turnSpeed = 3.0f;
        f->scale = 1.0f;
        f->shade = 255;
        f->homeX = (s16)x, f->homeY = (s16)y, f->homeZ = (s16)z;
        f->outerRadius = (s16)outer, f->heightRange = (s16)height;
        if (flying) {
            f->state = 2;
            f->flags = SWARM_ROAM;
            f->y = (float)ground + (height > 0 ? (float)(math_randomBelow((u32)height)) : 0.0f);
        } else {
            f->state = 0;
            f->flags = SWARM_RESTING;
            f->y = (float)ground;
        }
    }
}

// Returns the claimed handle 0 or above, or -1 when none is free, the setup number is refused or
// the player's condition is not met. A handle is returned even if a model failed to load or fewer
// flyers were created.
s32 swarm_start(s32 x, s32 y, s32 z, s32 count, s32 setUp, s32 spread, s32 player, s32 outer, s32 height, s32 inner,
                s32 extra) {
    s32 h = 0;
    while (h < SWARM_HANDLES && swarm_handleSlots[h] != 0) h++;
    if (h == SWARM_HANDLES || setUp == SETUP_NOTHING || setUp < 0 || setUp >= SWARM_SETUPS) return -1;
    Character* ch = playerCharacter(player);
    if (setUp == SETUP_KIND10 && (ch == nullptr || ch->brain == nullptr || (u8)ch->brain->carryAimYaw == 0))
        return -1;
    // Distances come in units of 16 and are later stored in signed 16-bit fields, so an argument
    // above 2047 does not fit.
    outer *= 16, height *= 16, inner *= 16;
    switch (setUp) {
    case SETUP_HOMING:
        homingfx_create(count, nullptr, HOMING_ID, x, y, z, 0, HOMING_LIFE, OBJECT_NO_OWNER, 1, 0);
        break;
    case SETUP_HOMING_FIRST:
        homingfx_create(count, &characters[0].posX, HOMING_ID, x, y, z, 0, HOMING_LIFE, OBJECT_NO_OWNER, 1, 0);
        break;
    case SETUP_BIRDS:
        // Slots 0 and 1 are both needed, as mask 1 in the call below picks one of them for each
        // bird.
        swarm_loadSlotWithPart(0);
        swarm_createKind20(count, h, x, y, 0.8f, 0.5f, z, 63, player, 30, 0, 0x30003, 10, 0, 0, 1, 2, extra);
        break;
    case SETUP_KIND10: swarm_createKind10(count, h, x, y, z, player); break;
    case SETUP_RESTING:
        swarm_loadSlotFrom(7, 10);
        swarm_createKind19(count, h, x, y, z, outer, height, 0);
        break;
    case SETUP_BUTTERFLIES:
    case SETUP_BUTTERFLIES_LOW:
        for (s32 n = 2; n <= 5; n++) swarm_ensureSlot(n);
        swarm_createKind20(count, h, x, y, 0.8f, 0.5f, z, outer, player, height, inner, 77, 21, 3, 2, -1,
                           setUp == SETUP_BUTTERFLIES ? 2 : 0, extra);
        break;
    case SETUP_PAIR:
        swarm_loadSlotAndNext(8);
        swarm_createKind20(count, h, x, y, 0.8f, 0.5f, z, outer, player, height, inner, 125, 68, 2, 8, -1, 2, extra);
        break;
    case SETUP_KIND20:
        swarm_ensureSlot(6);
        swarm_createKind20(count, h, x, y, 0.8f, 0.5f, z, outer, player, height, inner, 77, 20, 0, 6, 0, 2, extra);
        break;
    case SETUP_LEAVES:
        if (ch != nullptr) drift_spawnKind9Group((s32)ch->posX, (s32)ch->posY, (s32)ch->posZ, count, (float)spread);
        break;
    case SETUP_FLYING19:
        swarm_ensureSlot(7);
        swarm_createKind19(count, h, x, y, z, outer, height, 1);
        break;
    }
    // Homing effects and leaves also take a handle, although their objects are not given its
    // number.
    swarm_handleSlots[h] = 1;
    return h;
}

// ---- Flyers ----

static void swarm_kill(Flyer* f) {
    if (f->sound != 0) sound_stop(f->sound);
    f->sound = 0;
    object_kill(&f->head);
}

// The common flight; false when the flyer was killed.
static bool swarm_fly(Flyer* f) {
    const s32 ticks = (s32)game_frameTicks;
    // Slots can be released or reset while flyers exist; the test comes before any use of the
    // slot's addresses.
    if (f->slot >= SWARM_SLOTS || swarm_slots[f->slot].block == nullptr || swarm_setupLists[f->slot] == 0) {
        swarm_kill(f);
        return false;
    }
    const SwarmFlightRow& row = swarm_flightRows[f->slot];
    const ModelSlot& slot = swarm_slots[f->slot];
    if (!f->leaving) {
        // The fade-in holds only the top: math_clampByte would also raise a negative value.
        if ((f->flags & SWARM_BOUND) && swarm_handleSlots[f->handle & 3] == 0) f->leaving = 1;
        else f->alpha = (u8)(f->alpha + 4 * ticks > 255 ? 255 : f->alpha + 4 * ticks);
    }
    // Not an else: a flyer whose handle was just cleared starts fading in the same update. At 4
    // per tick a full fade from 255 takes 64 ticks.
    if (f->leaving) {
        s32 a = f->alpha - 4 * ticks;
        if (a <= 0) {
            swarm_kill(f);
            return false;
        }
        f->alpha = (u8)a;
    }
    // Has to be repeated each update, because the upkeep ages the mark.
    swarm_slotStates[f->slot] = 1;
    if (f->sound != 0) {
        // When the sound has ended the handle is dropped, so a later kill does not stop a sound
        // that may have reused it.
        if (sound_isPlaying(f->sound))
            sound_updatePosition(f->sound, SOUND_VOLUME, 0, 0, 0, (s32)f->x, (s32)f->y, (s32)f->z, SOUND_NEAR,
                                 SOUND_FAR);
        else
            f->sound = 0;
    }
    if (f->flags & SWARM_ROAM) {
        s32 d = math_approxDistance2i((s32)f->x, (s32)f->z, f->homeX, f->homeZ);
        s32 toHome = byteDirection(f->x, f->z, (float)f->homeX, (float)f->homeZ);
        s32 angle = -1;
        // Inside the inner radius the flyer turns directly away, half a circle being 128 byte
        // steps; beyond the outer radius it turns for home.
        if ((f->flags & SWARM_KEEP_OUT) && d < f->innerRadius) angle = (toHome + 128) & 0xFF;
        else if (d > f->outerRadius) angle = toHome;
        if (angle >= 0) {
            // 1.40625 is 360 / 256, so byte direction 64 becomes 90 degrees.
            f->targetHeading = (float)angle * 1.40625f;
            f->state = 3;
            // Restarting the timer keeps the random turns below from replacing the heading while
            // the flyer is out of bounds.
            f->turnTimer = row.homeHold;
        }
    }
    const float half = 0.5f * (float)ticks;
    if (f->state == 3) {
        float diff = degreeDiff(f->targetHeading, f->heading);
        // The turn ends once the flyer has passed the target or is within one step of it; state 2
        // then runs the turn speed down to zero.
        if (diff * f->turnSpeed < 0.0f || fabsf(diff) <= fabsf(f->turnSpeed)) f->state = 2;
        else f->turnSpeed += diff > 0.0f ? half : -half;
    } else if (f->state == 2) {
        if (f->turnSpeed > half) f->turnSpeed -= half;
        else if (f->turnSpeed < -half) f->turnSpeed += half;
        else f->turnSpeed = 0.0f;
    }
    f->turnTimer = (s16)(f->turnTimer - ticks);
    // Picks a random new heading whenever the hold time runs out, which makes the flight wander.
    if (f->turnTimer <= 0 && f->state != 0) {
        f->targetHeading = (float)(math_randomBelow(360));
        f->state = 3;
        f->turnTimer = row.turnHold;
    }
    if (f->turnSpeed > row.turnLimit) f->turnSpeed = row.turnLimit;
    if (f->turnSpeed < -row.turnLimit) f->turnSpeed = -row.turnLimit;
    // Here the ground only sets the brightness, moving 4 per tick towards the surface's shade and
    // stopping on it; the height is not changed.
    if (f->flags & SWARM_FOLLOW_GROUND) {
        takeGround(f);
        u8 want = surfaceShade(f->surface);
        s32 step = 4 * ticks;
        if (f->shade < want) f->shade = (u8)(want - f->shade < step ? want : f->shade + step);
        else if (f->shade > want) f->shade = (u8)(f->shade - want < step ? want : f->shade - step);
    }
    if (f->flags & SWARM_CLIMB_CYCLE) {
        // A negative timer means the climb is still moving to its target; otherwise the timer
        // counts down a hold. On arrival the direction flips, so during the 120 ticks the climb
        // runs back the other way up to its limit.
        if (f->climbTimer < 0) {
            if ((f->climbDirection > 0.0f && f->climb >= f->targetClimb) ||
                (f->climbDirection < 0.0f && f->climb <= f->targetClimb)) {
                f->climbTimer = 120;
                f->climbDirection = -f->climbDirection;
            }
        } else {
            f->climbTimer = (s16)(f->climbTimer - ticks);
            if (f->climbTimer <= 0) {
                f->climbTimer = -1;
                s32 range = f->heightRange > 0 ? f->heightRange : 1;
                // Scales the draw to at most half of climbLimit either way. With a height range of
                // 160, a draw of 120 gives (120 - 80) / 160, a quarter of the limit.
                f->targetClimb =
                    (float)((s32)math_randomBelow((u32)range) - range / 2) * (row.climbLimit / (float)range);
                f->climbDirection = f->targetClimb > f->climb ? 1.0f : -1.0f;
            }
        }
        f->climb += f->climbDirection;
        if (f->climb > row.climbLimit) f->climb = row.climbLimit;
        if (f->climb < -row.climbLimit) f->climb = -row.climbLimit;
    }
    // Turn speeds up to 0.2 leave the heading alone and let the bank level out.
    if (fabsf(f->turnSpeed) > 0.2f) {
        f->heading = wrap360(f->heading + f->turnSpeed);
        if (!(f->flags & SWARM_NO_BANK)) {
            // Banks against the sign of the turn, building up each update until the row's limit.
            f->bank -= f->turnSpeed;
            if (f->bank > row.bankLimit) f->bank = row.bankLimit;
            if (f->bank < -row.bankLimit) f->bank = -row.bankLimit;
            f->bankDirection = -f->turnSpeed;
        }
    } else if (f->bank != 0.0f) {
        f->bankDirection = f->bank > 0.0f ? -1.0f : 1.0f;
        // Snaps to zero within one step; otherwise a bank of 0.5 would swing to -0.5 and back for
        // ever.
        f->bank = fabsf(f->bank) <= 1.0f ? 0.0f : f->bank + f->bankDirection;
    }
    s32 speed = f->speed + f->acceleration;
    if (speed > row.speedMax) speed = row.speedMax;
    if (speed < row.speedMin) speed = row.speedMin;
    f->speed = (s16)speed;
    if (!(f->flags & SWARM_RESTING)) {
        // Reads the constant row, since the upkeep changes the animated copy. Limits of 10 and 0
        // swap to the second vertex set above 10 and back below 0, and in between the current set
        // stays, which prevents flicker. When both are zero the sign of the climb decides.
        float up = row.anim[0], down = row.anim[2];
        bool bothZero = up == 0.0f && down == 0.0f;
        if (f->modelWord == slot.modelWord && (bothZero ? f->climb > 0.0f : f->climb > up))
            f->modelWord = slot.vertices;
        else if (f->modelWord == slot.vertices && (bothZero ? f->climb < 0.0f : f->climb < down))
            f->modelWord = slot.modelWord;
    }
    // Heading 0 moves along +z and 90 along +x, and a positive climb lowers y. With speed 10, 2
    // ticks and climb 30, y drops by 10.
    float p = f->climb * MATH_DEG_TO_RAD, h = f->heading * MATH_DEG_TO_RAD, d = (float)(ticks * f->speed);
    f->y -= sinf(p) * d;
    f->x += sinf(h) * cosf(p) * d;
    f->z += cosf(h) * cosf(p) * d;
    return true;
}

// The end of every flyer's update: the culling and the scripted exit.
static void swarm_finish(Flyer* f) {
    if (f->flags & SWARM_CULL_UNSEEN) {
        bool seen = inView(0, f->x, f->y, f->z, view_defaultFar);
        // With a second player, the flyer survives if either view shows it.
        if (!seen && playerCountMinusOne >= 1) seen = inView(1, f->x, f->y, f->z, view_defaultFar);
        if (!seen) {
            swarm_kill(f);
            return;
        }
    }
    if (f->slot != 8 && f->slot != 9) return;
    bool scripted = game_currentMap == EXIT_MAP && cutscene_running && cutscene_slotNumber == EXIT_CUTSCENE;
    if (!(f->flags & SWARM_EXITING)) {
        if (!scripted) return;
        f->flags |= SWARM_EXITING;
        float dx = f->x - (float)EXIT_X, dz = f->z - (float)EXIT_Z;
        // Equals the angle whose cosine gives x and sine gives z, so together with the radius
        // below the spiral starts exactly where the flyer is.
        f->exitAngle = MATH_HALF_PI - atan2f(dx, dz);
        f->exitRate = 0.0115f;
        f->exitRadius = sqrtf(dx * dx + dz * dz);
    }
    // Once the scene ends, a flyer that had begun its exit is removed at once, without a fade.
    if (!scripted) {
        swarm_kill(f);
        return;
    }
    f->exitAngle += f->exitRate * game_frameTime;
    // The turn rate grows per update, not per unit of time, and reaches its cap of 0.15 after 27
    // updates.
    f->exitRate += 0.00519f;
    if (f->exitRate > 0.15f) f->exitRate = 0.15f;
    f->exitRadius -= 3.2f * game_frameTime;
    // The floor of 60 also guards the division below: the divisor stays at 4 or more, so the extra
    // drop is at most 25 per update. At radius 156 it is 1.
    if (f->exitRadius < 60.0f) f->exitRadius = 60.0f;
    // Replaces the x and z that the common flight has just set, while its change to y is kept and
    // added to.
    f->x = f->exitRadius * cosf(f->exitAngle) + (float)EXIT_X;
    f->y -= 100.0f / (f->exitRadius - 56.0f);
    f->z = f->exitRadius * sinf(f->exitAngle) + (float)EXIT_Z;
    if (f->y < (float)EXIT_FLOOR) swarm_kill(f);
}

void swarm_update(ObjectHeader* inst, ObjectHeader*) {
    Flyer* f = (Flyer*)inst;
    // After a kill the flyer must not be touched again, hence the test of the result.
    if (swarm_fly(f)) swarm_finish(f);
}

// Kinds 21 to 24 flap with their slot's animation, stepped by the upkeep.
void swarm_updateKind21(ObjectHeader* inst, ObjectHeader* next) { swarm_update(inst, next); }

void swarm_updateKind19(ObjectHeader* inst, ObjectHeader*) {
    Flyer* f = (Flyer*)inst;
    if (f->state == 0) {
        // Resting on the ground: it keeps its slot and fades like the rest.
        const ModelSlot& slot = swarm_slots[f->slot];
        if (slot.block == nullptr || swarm_setupLists[f->slot] == 0) {
            swarm_kill(f);
            return;
        }
        // A resting flyer leaves when its handle is cleared whatever its flags say; flying ones do
        // so only if bound.
        if (swarm_handleSlots[f->handle & 3] == 0) f->leaving = 1;
        s32 a = f->alpha + (f->leaving ? -4 : 4) * (s32)game_frameTicks;
        if (a <= 0) {
            swarm_kill(f);
            return;
        }
        // Only the top is held: math_clampByte would also raise a negative value.
        f->alpha = (u8)(a > 255 ? 255 : a);
        swarm_slotStates[f->slot] = 1;
    } else if (!swarm_fly(f)) {
        return;
    }
    // The countdown belongs to the handle, so the first flyer updated after it runs out makes the
    // sound for the whole flock. The next wait is 30 to 93 ticks.
    u8& countdown = swarm_countdowns[f->handle & 3];
    if (countdown == 0) {
        sound_playAt(KIND19_SOUND, 32767, (s32)(port_traced_random_next() & 127), 0, 0, (s32)f->x, (s32)f->y, (s32)f->z,
                     0, 500);
        countdown = (u8)(30 + (port_traced_random_next() & 63));
    }
    swarm_finish(f);
}

DisplayListCommand* swarm_drawModel(DisplayListCommand* gfx, Flyer* f) {
    const ModelSlot& slot = swarm_slots[f->slot];
    if (slot.block == nullptr) return gfx;
    FloatMatrix ry, rxz, m;
    mtx_rotationDegrees(&ry, 0.0f, f->heading, 0.0f);
    mtx_rotationDegrees(&rxz, f->climb, 0.0f, f->bank);
    // Climb and bank are applied in the model's own frame before the heading turns it.
    mtx_multiply(&rxz, &ry, &m);
    for (s32 r = 0; r < 3; r++)
        for (s32 c = 0; c < 3; c++) m.m[r][c] *= f->scale;
    // Written after the scaling so that the position itself is not scaled.
    m.m[3][0] = f->x, m.m[3][1] = f->y, m.m[3][2] = f->z, m.m[3][3] = 1.0f;
    // Two matrices alternate by frame, so the one that last frame's display list points to is not
    // overwritten while it may still be read.
    FixedMatrix* fixed = &f->matrices[game_frameParity & 1];
    mtx_toFixed(&m, fixed);
    gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380003), address(fixed));
    // Selects this flyer's vertex set for the draw list shared by the slot, so it has to precede
    // the call of that list.
    gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, 0x060004), f->modelWord);
    // The pipe must be idle before the render mode and colour change, or primitives still being
    // drawn could pick up the new settings.
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE) | 0x00082CA0, 0x00504A50);
    // Grey from the shade, with the fade in the low byte: shade 191 and alpha 128 give 0xBFBFBF80.
    gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), (u32)f->shade << 24 | (u32)f->shade << 16 | (u32)f->shade << 8 | f->alpha);
    return dl_emit(gfx, dl_word(DL_OP_DL), slot.drawList);
}

DisplayListCommand* swarm_draw(DisplayListCommand* gfx, ObjectHeader* inst, s32) {
    return swarm_drawModel(gfx, (Flyer*)inst);
}

DisplayListCommand* swarm_drawKind19(DisplayListCommand* gfx, ObjectHeader* inst, s32 view) {
    Flyer* f = (Flyer*)inst;
    if (!inView(view, f->x, f->y, f->z, (float)KIND19_RANGE)) return gfx;
    // Flying ones go through the common path with slot 7's list; resting ones use slot 10's
    // vertices and list. The matrix call below takes no scale, which matches the scale of 1 set at
    // creation.
    if (f->state != 0) return swarm_drawModel(gfx, f);
    const ModelSlot& slot = swarm_slots[10];
    if (slot.block == nullptr) return gfx;
    FixedMatrix* fixed = &f->matrices[game_frameParity & 1];
    mtx_fixedFromRotTrans(fixed, f->climb, f->heading, f->bank, f->x, f->y, f->z);
    gfx = dl_emit(gfx, dl_word(DL_OP_MTX, 0x380003), address(fixed));
    gfx = dl_emit(gfx, dl_word(DL_OP_MOVEWORD, 0x060004), slot.modelWord);
    gfx = dl_emit(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
    gfx = dl_emit(gfx, dl_word(DL_OP_OTHER_MODE) | 0x00082CA0, 0x00504A50);
    gfx = dl_emit(gfx, dl_word(DL_OP_ENV_COLOUR), (u32)f->shade << 24 | (u32)f->shade << 16 | (u32)f->shade << 8 | f->alpha);
    return dl_emit(gfx, dl_word(DL_OP_DL), slot.drawList);
}
