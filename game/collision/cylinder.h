// The level's cylinder sets: circles that keep characters inside or outside
// an area.
#pragma once

#include <cstddef>

#include "port.h"

// One entry of the cylinder-set table at the start of the asset (3/12/level/9);
// an entry whose records word is 0 ends the table.
struct CylinderSet {
    u32 records;  // 0: offset of the set's records from the asset start; the loader makes it their address
    u16 count;    // 4: records in the set
    u16 id;       // 6
};
static_assert(sizeof(CylinderSet) == 8);
static_assert(offsetof(CylinderSet, count) == 4);
static_assert(offsetof(CylinderSet, id) == 6);

// One cylinder of a set, five halfwords.
struct Cylinder {
    s16 x;       // 0: centre
    s16 z;       // 2
    s16 bottom;  // 4: bottom height
    s16 height;  // 6
    u16 radius;  // 8: bit 15 marks a keep-out circle, bits 0..14 the radius
};
static_assert(sizeof(Cylinder) == 10);
static_assert(offsetof(Cylinder, radius) == 8);

// The level's cylinder sets (null when it has none).
extern CylinderSet* collision_cylinderSets;

// Loads and converts the level's cylinder sets, each set's records offset
// made their address; the number of sets (0: none, the pointer cleared).
s32 collision_loadCylinderSets(s32 level);
