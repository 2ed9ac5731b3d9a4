// Queries on the current set's node tree, and one-triangle height queries.
#pragma once

#include "game/collision/collision_world.h"
#include "port.h"

// The leaf that holds the point (edges count, the first child that does), or null.
CollisionNode* collision_findNode(s32 x, s32 z);
// The leaves whose squares come within radius of the point (strictly), at
// most capacity of them into out; their count.
s32 collision_findNodesInRadius(s32 x, s32 z, s32 radius, CollisionNode** out, s32 capacity);
// The number of leaves before the node in depth-first order (0 when absent).
s32 collision_leafNumber(const CollisionNode* node);
s32 collision_surfaceKind(u32 surface);
// Set 0's ground at (x, z) nearest at or below y (else nearest above);
// -10000 when there is none; triangleOut (optional) gets its triple.
s32 collision_groundHeightAt(s32 x, s32 y, s32 z, CollisionTri* triangleOut);
// Of set 0's triangles under (x, z) that wind positively in the ground plane,
// the height nearest the reference (the first on ties) into *heightOut;
// returns 1, or 0 when none passes (heightOut untouched).
s32 collision_facingGroundHeight(float* heightOut, float x, float z, float reference);
// The ground-plane direction of a triangle (given as a vertex-reference
// triple or as nine coordinates): (rawX, rawZ) its slope vector, (outX, outZ)
// that scaled to length 50 (1 and 0 when it is zero).
constexpr float PLANAR_DIRECTION_LENGTH = 50.0f;
void collision_getPlanarDirection(const void* triangle, const s16* vertices, float* outX, float* outZ, s32 unused,
                                  float* rawX, float* rawZ);
