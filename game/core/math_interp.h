// Smooth motion helpers: cubic interpolation over sampled curves, damped
// springs for values and angles (degrees), a single-precision power function
// on its own logarithm and exponential series, and integer clamps.
#pragma once

#include "port.h"

// p[index .. index + 3] are the samples a, b, c, d; t in [0, 1] moves from b
// to c.
float math_catmullRom(const float* p, s32 index, float t);
float math_catmullRomSlope(const float* p, s32 index, float* slope, float t);

// Cubic Lagrange weights of the samples at -1, 0, 1 and 2.
float math_lagrangeWeightM1(float x);
float math_lagrangeWeight0(float x);
float math_lagrangeWeight1(float x);
float math_lagrangeWeight2(float x);

// Damped springs that never overshoot: crossing the target snaps onto it and
// stops.
void math_springStep(float* value, float* velocity, float target, float stiffness, float damping, float dt);
void math_springAngleDegrees(float* angle, float* velocity, float target, float stiffness, float damping, float dt);

float math_powf(float x, float y);
float math_logf(float x);
float math_expf(float x);

s32 math_averageInt(s32 a, s32 b);
void math_sortClamp(s32* lo, s32* hi, s32 a, s32 b);
// 1 when *v was raised into the range, 2 when lowered, 0 when unchanged.
s32 math_clampInt(s32* v, s32 a, s32 b);
// v held to 0..255 (a colour or alpha byte).
static inline s32 math_clampByte(s32 v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// The index after i in a ring of n entries.
static inline s32 math_ringNext(s32 i, s32 n) { return i + 1 >= n ? 0 : i + 1; }
s32 math_wrapIntRange(s32 v, s32 max, s32 min);
