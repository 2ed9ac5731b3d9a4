// The world culling's per-level limit word, set for each view before it is drawn.
#pragma once

#include "port.h"

extern s32 collision_cullLimit;

struct FloatMatrix;
// 0 when the box of extents a and b around the centre lies outside the view
// that the matrix projects to (or beyond the depth limit), else its depth.
s32 cull_sphereInViewMatrix(const FloatMatrix* m, float x, float y, float z, float a, float b, float depthLimit);
