// Effect services the world collision calls.
#pragma once

#include "port.h"

// The two-component ground-plane vector of a triangle, given as a
// vertex-reference triple or as nine coordinates; both outputs 0 when neither
// is given.
void collision_triSlope(const void* triangle, const s16* coordinates, float* xOut, float* zOut);
