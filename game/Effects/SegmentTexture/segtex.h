// Segment textures: the level whose geometry names ten textures by segments
// 1..10 animates them through ten slots. Each slot bounces a position over
// 0..1279 whose high byte picks one of five frames of its texture set; its
// speed eases towards a target that follows an intensity level 0..255 set by
// the level, the cutscenes and the music. Every view's display list starts
// with the ten segment commands while the table exists.
#pragma once

#include <cstddef>

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    SEGTEX_SLOTS = 10,
    SEGTEX_FRAMES = 5,
    SEGTEX_SETS = 2,
    SEGTEX_POSITION_END = 1280,   // positions run 0..1279
};

struct SegmentTextureSlot {
    u8 textureSet;    // 0: 0 or 1
    s8 direction;     // 1: +1 or -1
    s16 position;     // 2
    s16 speed;        // 4: position units per whole frame
    s16 target;       // 6
};
static_assert(sizeof(SegmentTextureSlot) == 8);
static_assert(offsetof(SegmentTextureSlot, position) == 2);
static_assert(offsetof(SegmentTextureSlot, target) == 6);

extern SegmentTextureSlot* segtex_slots;   // null: the level has none
extern const u16 SegmentTextureSets[SEGTEX_SETS][SEGTEX_FRAMES];

// Builds the level's slot table (heap, level lifetime): sets by slot / 5,
// moving down from a random position 0..4, at the speed of level 100.
void segtex_createTable();
void segtex_update();
// Level effect hook 9.
void segtex_levelHook(s32 arg);
void segtex_setLevel(s32 level);
DisplayListCommand* segtex_bindSegments(DisplayListCommand* gfx);
