// What other modules ask of a placement's volume: a random point inside it
// (in the ground plane or in 3-D), its floor area and volume, and a search of
// the level's placements for one that matches a template.
#pragma once

#include "game/core/math_vec.h"
#include "game/levels/placement.h"
#include "port.h"

enum : u8 {
    PLACEMENT_SHAPE_MASK = 3,
    PLACEMENT_CYLINDER = 0,
    PLACEMENT_SPHERE = 1,
    PLACEMENT_BOX = 2,
    PLACEMENT_POINT = 3,
};

// Select bits of placement_findInRange.
enum : u32 {
    PLACEMENT_MATCH_POSITION = 0x1,
    PLACEMENT_MATCH_SIZES = 0x2,
    PLACEMENT_MATCH_WORD12 = 0x4,
    PLACEMENT_MATCH_WORD16 = 0x8,
    PLACEMENT_MATCH_STATE = 0x10,
    PLACEMENT_MATCH_KIND = 0x20,
    PLACEMENT_MATCH_FLAGS = 0x40,
    PLACEMENT_MATCH_SUBKIND = 0x80,
    PLACEMENT_MATCH_VALUE_A = 0x100,
    PLACEMENT_MATCH_VALUE_B = 0x200,
    PLACEMENT_MATCH_EMITTER = 0x400,
    PLACEMENT_MATCH_ALL = 0x1000,  // every selected field must match, not any
};

// The level's placement records and their count (set by the level's
// placement loader).
extern Placement* placement_records;
extern s32 placement_count;

void placement_randomPointXZ(const Placement* p, float* x, float* z, float* top, float* bottom);
void placement_randomPoint(const Placement* p, Vec3f* out);
float placement_area(const Placement* p);
float placement_volume(const Placement* p);
// The last record in [min(first, last), min(max(first, last), count)) that
// matches the template by the select bits; null when none does.
Placement* placement_findInRange(s32 first, s32 last, u32 select, const Placement* tmpl);
