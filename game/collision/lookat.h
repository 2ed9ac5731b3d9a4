// Look-at view matrices that the character, camera and shadow code share, and
// the form that also fills the two reflection-mapping directions.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

// Row vectors: columns 0-2 of the upper rows are the right, up and backward
// axes; the last row moves the eye to the origin.
void math_lookAtMatrix(FloatMatrix* m, float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ,
                       float upX, float upY, float upZ);
void math_lookAtMatrixFixed(FixedMatrix* m, float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ,
                            float upX, float upY, float upZ);
// The view matrix with fallbacks for degenerate axes, and in `lookAt` two
// 16-byte light entries: the right and the up direction as bytes.
void math_lookAtReflect(FloatMatrix* m, u8* lookAt, const float* eye, const float* at, const float* up);
void math_lookAtReflectFixed(FixedMatrix* m, u8* lookAt, const float* eye, const float* at, const float* up);
