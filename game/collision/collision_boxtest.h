// Whether a triangle overlaps an axis-aligned box centred at the origin (the
// callers move the triangle into the box's frame), and the plane of the last
// triangle tested, which the wall and ledge sweeps read after a test.
#pragma once

#include "port.h"

struct CollisionPlane {
    float nx, ny, nz;  // (P0 - P1) x (P0 - P2), not normalised
    float d;           // n . P0
};

extern CollisionPlane collision_plane;
// The stored box: full sizes, half sizes, and the ratios sy / sx and sz / sx.
extern float collision_boxSize[3];
extern float collision_boxHalf[3];
extern float collision_boxRatioY;
extern float collision_boxRatioZ;

void collision_setBoxExtents(float sx, float sy, float sz);
// 0 when the triangle overlaps the stored box, 1 when it does not.
s32 collision_testTriangleBox(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2,
                              float z2);
// Non-zero when the triangle (nine floats) overlaps the box of half sizes
// hx, hy, hz; leaves the triangle's plane in collision_plane.
s32 collision_triOverlapsBox(const float* tri, float hx, float hy, float hz);
void collision_setTrianglePlane(const float* tri);
