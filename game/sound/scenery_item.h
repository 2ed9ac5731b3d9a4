// Level scenery items: small animated sprites scattered at level load over
// the collision triangles whose surface word asks for them (entry number in
// bits 16-19, placement mode in bits 20-22). One mode also gives each item a
// looping positional sound. The level's scenery module sorts, animates and
// draws the records placed here.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    SCENERY_ENTRIES = 15,
    SCENERY_MODES = 6,
    SCENERY_PHASE_SLOTS = 4,
    SCENERY_SET_BYTES = SCENERY_ENTRIES * 4,
    SCENERY_NO_KIND = 255,
    SCENERY_LOOP_SOUND = 77,
};

// One entry of the level's item set (asset 3/12/level/10). The flag word:
// bits 0-6 the placement parameter, bit 7 a random phase, bits 8-15 the
// size spread.
struct SceneryItemSetEntry {
    u16 kind;   // SCENERY_NO_KIND: unused
    u16 flags;
};
static_assert(sizeof(SceneryItemSetEntry) == 4);

enum : u16 {
    SCENERY_PARAM_MASK = 0x7F,
    SCENERY_RANDOM_PHASE = 0x80,
};

// The sprite kind descriptor (10 bytes).
struct ScenerySpriteKind {
    u8 flags;   // SCENERY_KIND_*
    u8 frames;  // the entry's phase range
    u16 value;
    s16 width;
    s16 height;
    u8 count;
    u8 spare;
};
static_assert(sizeof(ScenerySpriteKind) == 10);

enum : u8 {
    SCENERY_KIND_FLAG01 = 0x01,
    SCENERY_KIND_TALL = 0x04,  // extra random height
    SCENERY_KIND_FLAG08 = 0x08,
    SCENERY_KIND_SHORT = 0x10,  // one frame less
    SCENERY_KIND_TWO_SIDED = 0x80,
};

struct SceneryEntry {
    u32 romAddress;  // 0: no sprite
    u32 romSize;     // rounded up to 16
    u16 frameMask;   // k x 32 - 1
    u16 rateMask;    // (v / k) x 64 / 5 - 1
    u8 kind;
    u8 phaseRange;
    s16 width;
    s16 height;
    u8 sides;  // 2 two-sided, else 1
    u8 pad13;
    u16 placements;
};
static_assert(sizeof(SceneryEntry) == 24);

// One placed item (14 bytes).
struct SceneryItem {
    s16 x, y, z;
    u8 entry;   // bits 0-4 the entry, bits 5-6 the triangle's orientation
    u8 phase;   // the phase selector
    u8 kind;
    u8 spare9;
    u8 param;
    u8 spare11;  // cleared after placement
    u8 width;
    u8 height;
};
static_assert(sizeof(SceneryItem) == 14);
static_assert(offsetof(SceneryItem, entry) == 6);
static_assert(offsetof(SceneryItem, width) == 12);

typedef s32 (*SceneryPlaceFn)(s32 param, s32 mode, s32 entry, s32 orientation, s32 count, const s16* a,
                              const s16* b, const s16* c);
// Item, output position, phase in 256ths of a step, alpha (may be null):
// non-zero ends the item's animation.
typedef s32 (*SceneryAnimFn)(SceneryItem* item, s32* position, s32* phase, s32* alpha);

struct SceneryMode {
    SceneryPlaceFn place;
    SceneryAnimFn animate;
};

extern SceneryItemSetEntry sceneryItem_set[SCENERY_ENTRIES];
extern SceneryEntry sceneryItem_entries[SCENERY_ENTRIES];
extern u16 sceneryItem_randomPhaseMask;
extern u16 sceneryItem_flag01Mask;
extern u16 sceneryItem_flag08Mask;
extern SceneryItem* sceneryItem_items;
extern s32 sceneryItem_count;
extern s32 sceneryItem_limit;
extern s32 sceneryItem_phaseStart[SCENERY_ENTRIES][SCENERY_PHASE_SLOTS];
extern u32 sceneryItem_phaseRandom[SCENERY_ENTRIES][SCENERY_PHASE_SLOTS];
extern s32 sceneryItem_clock;
extern const SceneryMode sceneryItem_modes[SCENERY_MODES];

void sceneryItem_loadLevelSet(s32 level);
void sceneryItem_findSprites();
void sceneryItem_setupEntry(s32 entry, s32 kind, s32 flags);
s32 sceneryItem_addItem(s32 index, s32 entry, s32 orientation, s32 x, s32 y, s32 z, s32 spread, s32 param,
                        s32 randomBit);
void sceneryItem_reset();
void sceneryItem_placeLevel();
// The start of the placement: the entries set up and the records allocated;
// 0 when the level places no items.
s32 sceneryItem_beginPlacement();
// One collision triangle's items: the count placed so far becomes the result.
s32 sceneryItem_placeTriangle(u32 surface, const s16* a, const s16* b, const s16* c, s32 count);
// The end of the placement: count items placed, sorted, with their phases.
void sceneryItem_finishPlacement(s32 count);

s32 sceneryItem_placeMode0(s32 param, s32 mode, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c);
s32 sceneryItem_placeMode1(s32 param, s32 mode, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c);
s32 sceneryItem_placeMode2(s32 param, s32 mode, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c);
s32 sceneryItem_placeMode3(s32 param, s32 mode, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c);
s32 sceneryItem_placeMode4(s32 param, s32 mode, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c);
s32 sceneryItem_placeMode5(s32 param, s32 mode, s32 entry, s32 orientation, s32 count, const s16* a, const s16* b,
                           const s16* c);

s32 sceneryItem_animFlicker(SceneryItem* item, s32* position, s32* phase, s32* alpha);
s32 sceneryItem_animDrift(SceneryItem* item, s32* position, s32* phase, s32* alpha);
s32 sceneryItem_animHold(SceneryItem* item, s32* position, s32* phase, s32* alpha);
s32 sceneryItem_animHop(SceneryItem* item, s32* position, s32* phase, s32* alpha);
