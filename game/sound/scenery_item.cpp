// Level scenery items: the level's set of 15 item kinds, their sprites in
// the ROM, the placement of the item records on the collision triangles and
// the per-item animations.
#include "game/sound/scenery_item.h"

#include <cstring>

#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/math_convert.h"
#include "game/core/rom_assets.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_state.h"
#include "game/levels/scenery.h"
#include "game/sound/sound_effects.h"
#include "port_convert.h"
#include "port_heap_hooks.h"
#include "port_ram.h"
#include "port/port_calltrace.h"

// Scatters small sprite items over a level's collision triangles and moves them by their animation
// phase. Loading the level set wipes the entries, so the sprite search has to follow it; placement
// then sets up the entries, adds items triangle by triangle and finally sorts them and draws
// random phase starts. Each triangle's surface word picks an entry and a mode, and the mode's row
// in sceneryItem_modes pairs a placing function with an animation. The running item count is
// passed into and returned from every placing function, while the entries, masks and item array
// are shared state.
GAME_BSS SceneryItemSetEntry sceneryItem_set[SCENERY_ENTRIES];
GAME_BSS SceneryEntry sceneryItem_entries[SCENERY_ENTRIES];
// In the three masks bit i belongs to entry i; sceneryItem_setupEntry writes them.
GAME_BSS u16 sceneryItem_randomPhaseMask;
GAME_BSS u16 sceneryItem_flag01Mask;
GAME_BSS u16 sceneryItem_flag08Mask;
// Null until sceneryItem_beginPlacement succeeds, so nothing may be added before that.
GAME_BSS SceneryItem* sceneryItem_items;
GAME_BSS s32 sceneryItem_count;
GAME_BSS s32 sceneryItem_limit;
// Phases count 256 units per animation frame.
GAME_BSS s32 sceneryItem_phaseStart[SCENERY_ENTRIES][SCENERY_PHASE_SLOTS];
GAME_BSS u32 sceneryItem_phaseRandom[SCENERY_ENTRIES][SCENERY_PHASE_SLOTS];
GAME_BSS s32 sceneryItem_clock;

enum : s32 {
    SCENERY_CLOCK_START = 110,
    // Entries 0 to 14 use selectors entry * 4 + 0..3, at most 59, so 60 cannot clash with a real
    // one.
    SCENERY_NO_PHASE = 60,       // the phase selector of items that do not animate
    SCENERY_SKIPPED_MAP = 29,
    SCENERY_LARGE_MAP = 6,       // only with the 8 MB flag
    SCENERY_FLICKER_HEIGHT = 41,
    SCENERY_SPRITE_KIND = 59,    // placed even with a flag word of 0
};

// Every kind's sprite descriptor. The game's table of them is not known
// here; every kind uses this row: one frame, 64 x 64.
static const ScenerySpriteKind scenery_defaultKind = {0, 1, 0, 64, 64, 1, 0};

static const ScenerySpriteKind* scenery_kindDescriptor(s32) { return &scenery_defaultKind; }

// ---- The level's set and the sprites ----

// The counters and masks; the entries' sprites stay.
static void scenery_clearCounters() {
    for (SceneryEntry& e : sceneryItem_entries) e.placements = 0;
    sceneryItem_randomPhaseMask = sceneryItem_flag01Mask = sceneryItem_flag08Mask = 0;
    sceneryItem_count = 0;
    memset(sceneryItem_phaseStart, 0, sizeof sceneryItem_phaseStart);
    memset(sceneryItem_phaseRandom, 0, sizeof sceneryItem_phaseRandom);
}

void sceneryItem_reset() {
    scenery_clearCounters();
    sceneryItem_clock = SCENERY_CLOCK_START;
}

void sceneryItem_loadLevelSet(s32 level) {
    // Zeroed first, so rows that a short or missing asset does not fill have kind and flags 0 and
    // count as unused.
    memset(sceneryItem_set, 0, sizeof sceneryItem_set);
    u32 loaded = rom_loadAssetInto(sceneryItem_set, SCENERY_SET_BYTES, 4, 3, 12, level, 10);
    // Converts only what was loaded, in whole 16-bit units: 37 bytes loaded means 36 converted.
    port_convert_sound_emitters(sceneryItem_set, loaded < (u32)SCENERY_SET_BYTES ? loaded & ~1u : (u32)SCENERY_SET_BYTES);
    // This also drops the ROM addresses, which scenery_clearCounters keeps, so
    // sceneryItem_findSprites must run again after a new set is loaded.
    memset(sceneryItem_entries, 0, sizeof sceneryItem_entries);
    scenery_clearCounters();
}

static s32 scenery_entryUsed(const SceneryItemSetEntry* e) {
    return e->kind != SCENERY_NO_KIND && (e->flags != 0 || e->kind == SCENERY_SPRITE_KIND);
}

void sceneryItem_findSprites() {
    for (s32 i = 0; i < SCENERY_ENTRIES; i++) {
        const SceneryItemSetEntry* set = &sceneryItem_set[i];
        SceneryEntry* e = &sceneryItem_entries[i];
        if (!scenery_entryUsed(set)) continue;
        u32 size = 0;
        u32 address = rom_findAsset(&size, 3, 2, 0, (s32)set->kind);
        if (address == 0 || size == 0) {
            e->romAddress = 0;
            continue;
        }
        const ScenerySpriteKind* d = scenery_kindDescriptor(set->kind);
        // A count of 0 is taken as 1, because `k` divides below.
        s32 k = d->count != 0 ? d->count : 1;
        e->romAddress = address;
        // Rounded up to a multiple of 16, so 100 bytes become 112.
        e->romSize = (size + 15) & ~15u;
        e->frameMask = (u16)(k * 32 - 1);
        // Integer division comes first: a value smaller than `k` gives 0, then -1, which the u16
        // stores as 0xFFFF.
        e->rateMask = (u16)((d->value / k) * 64 / 5 - 1);
    }
}

// Clears the entry's mask bits before setting them, so an entry can be set up again with another
// kind. An entry without a kind is zeroed apart from its ROM address and size, which come from the
// earlier sprite search.
void sceneryItem_setupEntry(s32 entry, s32 kind, s32 flags) {
    SceneryEntry* e = &sceneryItem_entries[entry];
    u16 bit = (u16)(1u << entry);
    sceneryItem_randomPhaseMask &= (u16)~bit;
    sceneryItem_flag01Mask &= (u16)~bit;
    sceneryItem_flag08Mask &= (u16)~bit;
    if (kind == SCENERY_NO_KIND) {
        u32 address = e->romAddress, size = e->romSize;
        memset(e, 0, sizeof *e);
        e->romAddress = address;
        e->romSize = size;
        e->kind = SCENERY_NO_KIND;
        return;
    }
    const ScenerySpriteKind* d = scenery_kindDescriptor(kind);
    e->kind = (u8)kind;
    // A starting value; placement modes 2, 3 and 5 overwrite it with their own range.
    e->phaseRange = (u8)(d->frames - ((d->flags & SCENERY_KIND_SHORT) ? 1 : 0));
    e->width = d->width;
    e->height = d->height;
    e->sides = (d->flags & SCENERY_KIND_TWO_SIDED) ? 2 : 1;
    if (flags & SCENERY_RANDOM_PHASE) sceneryItem_randomPhaseMask |= bit;
    if (d->flags & SCENERY_KIND_FLAG01) sceneryItem_flag01Mask |= bit;
    if (d->flags & SCENERY_KIND_FLAG08) sceneryItem_flag08Mask |= bit;
}

// ---- Items ----

s32 sceneryItem_addItem(s32 index, s32 entry, s32 orientation, s32 x, s32 y, s32 z, s32 spread, s32 param,
                        s32 randomBit) {
    // Returns the new item count, or the unchanged limit - 1 when full, so callers can keep adding
    // without a check. The last slot is never filled: a limit of 10 uses indices 0 to 8.
    if (index >= sceneryItem_limit - 1) return sceneryItem_limit - 1;
    const SceneryEntry* e = &sceneryItem_entries[entry];
    SceneryItem* item = &sceneryItem_items[index];
    item->x = (s16)x;
    item->y = (s16)y;
    item->z = (s16)z;
    // Bits 0-4 hold the entry and bits 5-6 the orientation: entry 3 with orientation 2 is stored
    // as 67. The animations mask with 0x1F to get the entry back.
    item->entry = (u8)((entry & 0x1F) | ((orientation & 3) << 5));
    // Picks one of the entry's four phase slots, at random or by the item's index so that
    // neighbours differ: entry 2 with slot 3 gives 11.
    if (e->phaseRange < 2)
        item->phase = SCENERY_NO_PHASE;
    else
        item->phase = (u8)(entry * 4 + ((sceneryItem_randomPhaseMask >> entry) & 1 ? randomBit : index & 3));
    item->kind = e->kind;
    item->spare9 = 0;
    item->param = (u8)param;
    item->spare11 = 0;
    const ScenerySpriteKind* d = scenery_kindDescriptor(e->kind);
    // Without a spread the item is a quarter of the entry's size, 64 becoming 16. With one, the
    // factor runs from 256 to 255 + spread over 1024: 320 turns 64 into 20. Tall kinds add a
    // second draw, times 4, to the height alone.
    if (spread == 0) {
        item->width = (u8)(e->width / 4);
        item->height = (u8)(e->height / 4);
    } else {
        s32 g = 256 + (s32)(port_traced_random_next() % (u32)spread);
        item->width = (u8)(g * e->width / 1024);
        s32 gh = d->flags & SCENERY_KIND_TALL ? g + 4 * (s32)(port_traced_random_next() % (u32)spread) : g;
        item->height = (u8)(gh * e->height / 1024);
    }
    return index + 1;
}

// Fractions (u, v) of items 1..8 on a triangle.
static const float scenery_fractions[8][2] = {
    {0.5f, 0.5f}, {0.3f, 0.12f}, {0.7f, 0.88f}, {0.9f, 0.4f}, {0.1f, 0.6f}, {0.6f, 0.25f}, {0.3f, 0.75f}, {0.8f, 0.2f},
};

static s32 scenery_placeFractions(s32 param, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                                  const s16* c) {
    // The fraction table has 8 rows, so a larger param still places 8 items; param itself is
    // stored in each item uncapped.
    s32 n = param < 8 ? param : 8;
    s32 spread = sceneryItem_set[entry].flags >> 8;
    for (s32 i = 0; i < n; i++) {
        float u = scenery_fractions[i][0], v = scenery_fractions[i][1];
        s32 p[3];
        for (s32 axis = 0; axis < 3; axis++) {
            // Goes `u` of the way from a to b, then `v` of the way from there to c, which stays
            // inside the triangle for fractions from 0 to 1. With 0, 100 and 200 on one axis and
            // both fractions 0.5, that is 50, then 125.
            float q = (float)a[axis] + (float)(b[axis] - a[axis]) * u;
            p[axis] = (s16)math_truncToInt(q + ((float)c[axis] - q) * v);
        }
        // The draw is an argument, so it is made for each item, before the draws inside
        // sceneryItem_addItem and even when the item is refused. Dropping it would shift all later
        // random numbers.
        count = sceneryItem_addItem(count, entry, orientation, p[0], p[1], p[2], spread, param,
                                    (s32)(port_traced_random_next() & 3));
    }
    return count;
}

s32 sceneryItem_placeMode0(s32 param, s32, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c) {
    return scenery_placeFractions(param, entry, orientation, count, a, b, c);
}

// One item of plain quarter size at the centroid plus a looping sound there. Here param is the
// sound's range, not a count of items, and the sound is queued even if the item list is full.
s32 sceneryItem_placeMode1(s32 param, s32, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c) {
    s32 x = (a[0] + b[0] + c[0]) / 3, y = (a[1] + b[1] + c[1]) / 3, z = (a[2] + b[2] + c[2]) / 3;
    count = sceneryItem_addItem(count, entry, orientation, x, y, z, 0, 128, (s32)(port_traced_random_next() & 3));
    // Near is an eighth of far: 40 gives 40 and 5. From 63 up the pair stays at 62 and 7, the same
    // as for 62.
    s32 far = param, near = param / 8;
    if ((float)param > 62.5f) {
        far = 62;
        near = 7;
    }
    // Kept: the loop waits, silent, while the listener is out of its range.
    sound_queue(SCENERY_LOOP_SOUND, x, y, z, 32768, far, near, nullptr, 0, 0, SOUND_REQ_KEEP, 0);
    return count;
}

// The range replaces the entry's phaseRange for the phase starts that sceneryItem_finishPlacement
// draws, so all placing must be over before that runs.
static s32 scenery_placeWithRange(s32 param, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                                  const s16* c, u8 range) {
    count = scenery_placeFractions(param, entry, orientation, count, a, b, c);
    sceneryItem_entries[entry].phaseRange = range;
    return count;
}

// 87 frames are far more than sceneryItem_animDrift needs before it starts to move the item, at
// frame 6; the rest of the cycle is drift and fade.
s32 sceneryItem_placeMode2(s32 param, s32, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c) {
    return scenery_placeWithRange(param, entry, orientation, count, a, b, c, 87);
}

// 8 frames of phase, of which sceneryItem_animHold spends just over two standing still.
s32 sceneryItem_placeMode3(s32 param, s32, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c) {
    return scenery_placeWithRange(param, entry, orientation, count, a, b, c, 8);
}

// 33 frames of phase; sceneryItem_animHop returns 1 from frame 13 on, so the hop fills less than
// half of the cycle.
s32 sceneryItem_placeMode5(s32 param, s32, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c) {
    return scenery_placeWithRange(param, entry, orientation, count, a, b, c, 33);
}

struct SceneryOffset {
    s8 dx, dz;
};
// Offsets from the centroid. Mode 4 takes the first 5 or all 7, so the order decides which spots
// the shorter pattern gets.
static const SceneryOffset scenery_pattern[7] = {{32, 22}, {-30, 25}, {0, 0}, {27, -27}, {-22, -30}, {50, 5}, {-47, -5}};
static const SceneryOffset scenery_pattern0[3] = {{32, 22}, {-30, 25}, {0, -28}};

// The height of the triangle's plane at (x, z), with its normal
// (P0 - P1) x (P0 - P2) and d = n . P0; the centroid's height on a vertical
// triangle.
static s32 scenery_planeHeight(const s16* a, const s16* b, const s16* c, s32 x, s32 z, s32 centreY) {
    float x0 = a[0], y0 = a[1], z0 = a[2];
    float nx = (y0 - b[1]) * (z0 - c[2]) - (y0 - c[1]) * (z0 - b[2]);
    float ny = (z0 - b[2]) * (x0 - c[0]) - (z0 - c[2]) * (x0 - b[0]);
    float nz = (y0 - c[1]) * (x0 - b[0]) - (y0 - b[1]) * (x0 - c[0]);
    // A vertical triangle has no single height at (x, z), and the division below would be by zero.
    if (ny == 0.0f) return centreY;
    float d = nx * x0 + ny * y0 + nz * z0;
    return math_truncToInt((d - nx * (float)x - nz * (float)z) / ny);
}

// Param selects 3, 5 or 7 items. The offsets are not clipped to the triangle, so on a small one an
// item can lie beyond its edges, but still on its plane.
s32 sceneryItem_placeMode4(s32 param, s32, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c) {
    s32 cx = (a[0] + b[0] + c[0]) / 3, cy = (a[1] + b[1] + c[1]) / 3, cz = (a[2] + b[2] + c[2]) / 3;
    const SceneryOffset* offsets = param == 0 ? scenery_pattern0 : scenery_pattern;
    s32 n = param == 0 ? 3 : param == 1 ? 5 : 7;
    s32 spread = sceneryItem_set[entry].flags >> 8;
    for (s32 i = 0; i < n; i++) {
        s32 x = cx + offsets[i].dx, z = cz + offsets[i].dz;
        count = sceneryItem_addItem(count, entry, orientation, x, scenery_planeHeight(a, b, c, x, z, cy), z, spread,
                                    128, (s32)(port_traced_random_next() & 3));
    }
    return count;
}

// The row number is the mode in the surface word, so rows cannot be reordered. Modes 0 and 4 have
// no animation.
const SceneryMode sceneryItem_modes[SCENERY_MODES] = {
    {sceneryItem_placeMode0, nullptr},
    {sceneryItem_placeMode1, sceneryItem_animFlicker},
    {sceneryItem_placeMode2, sceneryItem_animDrift},
    {sceneryItem_placeMode3, sceneryItem_animHold},
    {sceneryItem_placeMode4, nullptr},
    {sceneryItem_placeMode5, sceneryItem_animHop},
};

// Surface bits 16-19 are the entry plus 1, with 0 for no items, bits 20-22 the mode and bits 5-6
// the inverted orientation. 0x00230000 means entry 2, mode 2 and orientation 3.
s32 sceneryItem_placeTriangle(u32 surface, const s16* a, const s16* b, const s16* c, s32 count) {
    s32 e = (s32)((surface >> 16) & 15);
    if (e == 0) return count;
    s32 mode = (s32)((surface >> 20) & 7);
    if (mode >= SCENERY_MODES) {
        // Bits 20-22 reach 7; the table has 6 rows.
        port_log("[scenery] placement mode %d of surface 0x%08x refused\n", (int)mode, (unsigned)surface);
        return count;
    }
    s32 entry = e - 1;
    if (entry >= SCENERY_ENTRIES) return count;
    s32 orientation = (s32)(((surface >> 5) & 3) ^ 3);
    s32 param = sceneryItem_set[entry].flags & SCENERY_PARAM_MASK;
    count = sceneryItem_modes[mode].place(param, mode, entry, orientation, count, a, b, c);
    sceneryItem_entries[entry].placements++;
    return count;
}

// Returns 0 with the item array null when the level has no room for items, its map is left out or
// the allocation fails; no item may be added then, though the limit can still be above 0.
s32 sceneryItem_beginPlacement() {
    scenery_clearCounters();
    sceneryItem_items = nullptr;
    sceneryItem_limit = level_descriptor != nullptr ? (s16)level_descriptor->soundEmitterCount : 0;
    if (sceneryItem_limit <= 0 || game_currentMap == SCENERY_SKIPPED_MAP ||
        (game_currentMap == SCENERY_LARGE_MAP && !heap_use8MB))
        return 0;
    // Must precede the first item, as sceneryItem_addItem copies kind and size from the entries.
    for (s32 i = 0; i < SCENERY_ENTRIES; i++) sceneryItem_setupEntry(i, sceneryItem_set[i].kind, sceneryItem_set[i].flags);
    // Tag 1: released with the level.
    sceneryItem_items = (SceneryItem*)port_heap_alloc((u32)sceneryItem_limit * sizeof(SceneryItem), 1, 2, 0);
    return sceneryItem_items != nullptr;
}

void sceneryItem_placeLevel() {
    if (!sceneryItem_beginPlacement()) return;
    collision_selectAreaTraced(0);
    s32 triangles = collision_currentTriangleCount();
    s32 count = 0;
    for (s32 i = 0; i < triangles; i++) {
        const s16* v[3] = {};
        u32 surface = collision_currentTriangle(i, v);
        if (v[0] == nullptr || v[1] == nullptr || v[2] == nullptr) continue;
        count = sceneryItem_placeTriangle(surface, v[0], v[1], v[2], count);
    }
    sceneryItem_finishPlacement(count);
}

void sceneryItem_finishPlacement(s32 count) {
    sceneryItem_count = count;
    for (s32 i = 0; i < count; i++) sceneryItem_items[i].spare11 = 0;
    // The sort takes a pointer to the last item, which an empty list does not have.
    if (count > 0) scenery_sort(sceneryItem_items, sceneryItem_items + count - 1);
    for (s32 i = 0; i < SCENERY_ENTRIES; i++) {
        s32 range = sceneryItem_entries[i].phaseRange;
        for (s32 slot = 0; slot < SCENERY_PHASE_SLOTS; slot++) {
            // Starts on a whole frame: a range of 87 gives 0 to 86 times 256. A range of 0 skips
            // the draw, as the modulo would divide by zero.
            sceneryItem_phaseStart[i][slot] = range != 0 ? (s32)(port_traced_random_next() % (u32)range) * 256 : 0;
            sceneryItem_phaseRandom[i][slot] = port_traced_random_next();
        }
    }
}

// ---- Animations ----

static void scenery_position(const SceneryItem* item, s32* position) {
    position[0] = item->x;
    position[1] = item->y;
    position[2] = item->z;
}

s32 sceneryItem_animFlicker(SceneryItem* item, s32* position, s32* phase, s32*) {
    scenery_position(item, position);
    s32 frames = sceneryItem_entries[item->entry & 0x1F].phaseRange;
    // Plays at one and a half times the speed. One subtraction is enough as long as the phase came
    // in below the range: with 8 frames, 1600 becomes 2400 and wraps to 352.
    s32 p = *phase * 3 / 2;
    if (frames > 0 && p >= frames * 256) p -= frames * 256;
    *phase = p;
    s32 h = item->height;
    // A random walk of -4 to 3 plus a pull of random strength towards 41: from 21, a factor of 0.5
    // adds 10. The result is written back to the item, so the next frame goes on from it, and is
    // clamped to fit the byte.
    h += (s32)(port_traced_random_next() % 8) - 4 + math_truncToInt((float)(SCENERY_FLICKER_HEIGHT - h) * port_traced_random_float());
    item->height = (u8)(h < 0 ? 0 : h > 255 ? 255 : h);
    return 0;
}

s32 sceneryItem_animDrift(SceneryItem* item, s32* position, s32* phase, s32* alpha) {
    scenery_position(item, position);
    s32 p = *phase;
    if (p < 1536) return 0;
    // From frame 6 on the picture stays at phase 1536 while the item moves 1 unit in x and 4 in y
    // per frame of phase: at 2560 that is 4 and 16.
    position[0] += p / 256 - 6;
    position[1] += p / 64 - 24;
    if (alpha != nullptr) {
        // The divisor is at least 1 here because p is at least 1536. Alpha is only ever lowered:
        // 255 holds until the divisor passes 8, at phase 2048, and is 120 at phase 2560.
        s32 faded = *alpha * 128 / (p / 64 - 23) / 16;
        if (faded < *alpha) *alpha = faded;
    }
    *phase = 1536;
    return 0;
}

s32 sceneryItem_animHold(SceneryItem* item, s32* position, s32* phase, s32*) {
    scenery_position(item, position);
    s32 p = *phase;
    // Freezes on phase 768 up to 1280, then continues 512 behind, so 1281 shows as 769 without a
    // jump.
    if (p > 767) *phase = p < 1281 ? 768 : p - 512;
    return 0;
}

s32 sceneryItem_animHop(SceneryItem* item, s32* position, s32* phase, s32*) {
    scenery_position(item, position);
    s32 p = *phase;
    if (p > 3327) return 1;
    // A parabola: 0x190000 is 1280 squared, so the offset is 0 at phase 256, peaks at 213 at 1536,
    // is 0 again at 2816 and then goes negative, to -204 at 3327.
    if (p >= 256) position[1] += (0x190000 - (p - 1536) * (p - 1536)) / 7680;
    // The picture is held at 512 for most of the flight and resumes 2048 behind, 2561 showing as
    // 513.
    if (p > 511) *phase = p < 2561 ? 512 : p - 2048;
    return 0;
}
