// Collision services that spawning calls.
#pragma once

#include "port.h"

// Non-zero when a view sees the sphere within the distance.
s32 cull_sphereInView(float x, float y, float z, float radius, float distance);
