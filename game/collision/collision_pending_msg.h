// Collision services that the message handlers call.
#pragma once

#include "port.h"

// Non-zero when the segment between two points is free.
s32 collision_lineClear(float x0, float y0, float z0, float x1, float y1, float z1);
