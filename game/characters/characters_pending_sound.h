// Character services that the sound effects call.
#pragma once

#include "port.h"

// A point of a spawn record's path (8 bytes: x, y, z and two bytes not read).
struct SpawnPathPoint {
    s16 x, y, z;
    s16 unused;
};
static_assert(sizeof(SpawnPathPoint) == 8);

// The path of spawn record `index`: its points, with their number in *count
// (0 and null when the record has none).
const SpawnPathPoint* character_spawnPath(s32 index, s32* count);
