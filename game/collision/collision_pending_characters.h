// Collision services that the character service routines call, not ported yet.
#pragma once

#include "port.h"

// The ground-plane direction of a triangle (given as a vertex-reference
// triple or as nine coordinates): (rawX, rawZ) the slope vector, (outX, outZ)
// it scaled to length 50 (1 and 0 when it is zero).
void collision_getPlanarDirection(const void* triangle, const s16* vertices, float* outX, float* outZ, s32 unused,
                                  float* rawX, float* rawZ);
