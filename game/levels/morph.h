// Vertex morphs: two character kinds have faces made of morph targets, sets
// of vertex positions per model part that are blended over time from one
// target to the next. Targets are loaded from the cartridge on first use and
// freed again after three frames without use.
#pragma once

#include <cstddef>

#include "game/characters/character.h"
#include "port.h"

enum : s32 {
    MORPH_SETS = 2,
    MORPH_PARTS = 3,
    MORPH_KEEP_ALIVE = 3,
    MORPH_NO_TARGET = 255,
};

struct MorphSet {
    u8 kind;
    u8 targetCount;
    u16 partVertices[MORPH_PARTS];
};
static_assert(sizeof(MorphSet) == 8);

struct MorphTargetEntry {
    s16* target;    // 0: null while not loaded
    u8 keepAlive;   // 4: frames left before an unused target is freed
    u8 pad[3];
};
static_assert(sizeof(MorphTargetEntry) == 8);

// A character's blend state: the extra block its spawn gives the two kinds
// (weight 0, rate 1, previous 0, current MORPH_NO_TARGET).
struct MorphState {
    float weight;     // 0: 0 to 1 from the previous target to the current one
    float rate;       // 4: per tick
    u8 previous;      // 8: MORPH_NO_TARGET for none
    u8 current;       // 9
    u8 framesLeft;    // 10
    u8 pad;
};
static_assert(sizeof(MorphState) == 12);
static_assert(offsetof(MorphState, previous) == 8);

extern const MorphSet morph_sets[MORPH_SETS];
// Per set: per part an array of targetCount entries; null until first blended.
extern MorphTargetEntry** morph_partTables[MORPH_SETS];

// Blends the character in the slot toward the target over duration ticks: 0
// when it wrote vertices or had nothing to do, -1 when it wrote nothing.
s32 morph_blendTargets(s32 target, s32 duration, s32 slot);
// Level load: forgets both sets' part tables.
void morph_resetSets();
// Per frame: frees targets not asked for in the last three frames.
void morph_ageTargets();
