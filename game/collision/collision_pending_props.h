// The view culling that the props' visibility pass calls.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

// 0 when the sphere lies outside the current view, else its distance
// (negative values count by their magnitude).
s32 cull_sphereInView(const Vec3f* position, float radius);
