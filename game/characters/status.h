// Break-apart status of characters: joints that fly off as pieces, and the
// decomposition of joint matrices it uses.
#pragma once

#include "port.h"

struct FloatMatrix;

// Position, Euler angles in degrees and scales of a float matrix.
void mtx_decompose(const FloatMatrix* m, float* posX, float* posY, float* posZ, float* angleX, float* angleY,
                   float* angleZ, float* scaleX, float* scaleY, float* scaleZ);
