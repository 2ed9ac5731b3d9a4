// The level's look-at points: places that characters turn their heads and
// eyes toward, loaded with the level and used up by the level's links.
#pragma once

#include <cstddef>

#include "port.h"

// One look-at point (20 bytes).
struct LookAtPoint {
    s16 x, y, z;        // 0
    s16 state;          // 6: 0 active, 2 used
    float radiusSq;     // 8
    s16 height;         // 12
    s16 xMax, xMin;     // 14: x + radius and x - radius
    s16 last;           // 18
};
static_assert(sizeof(LookAtPoint) == 20);
static_assert(offsetof(LookAtPoint, radiusSq) == 8);
static_assert(offsetof(LookAtPoint, last) == 18);

enum : s16 {
    LOOKAT_ACTIVE = 0,
    LOOKAT_USED = 2,
};

extern LookAtPoint* lookAt_points;
extern s32 lookAt_count;
extern s32 lookAt_scanStart;  // where the next search starts, shared by all characters

s32 lookAt_loadPoints(s32 level);
void lookAt_disablePoint(s32 index);
// The level load and the level links know the points as draw records.
s32 character_loadDrawRecords(s32 map);
s32 character_setDrawRecordState(s32 index, s32 state);
