// Collision services that the message handlers call.
#pragma once

#include "port.h"

// The ground height under a point (-10000 when there is none).
float collision_findGround(float x, float y, float z);
// Non-zero when the segment between two points is free.
s32 collision_lineClear(float x0, float y0, float z0, float x1, float y1, float z1);
