// The game's trigonometry: two sine/cosine pairs (the game's own and the one
// of the N64 library pieces in the boot code), inverse functions on integer
// tables, a rational arcsine, byte-angle cosines and the routines that wrap
// and compare angles.
//
// Units: radians for the sine/cosine pairs, math_atan2 and the inverse
// functions; degrees for matrix builders, views and headings; byte angles
// with 256 to the turn.
#pragma once

#include "port.h"

struct Vec3f;

typedef u8 ByteAngle;

// Angle constants, as the game writes them (the bit patterns matter: every
// module that turns angles uses these, not copies of its own).
constexpr float MATH_PI = 3.1415927f;
constexpr float MATH_TWO_PI = 6.2831855f;
constexpr float MATH_HALF_PI = 1.5707964f;
constexpr float MATH_THREE_HALVES_PI = 4.712389f;
constexpr float MATH_DEG_TO_RAD = 0.017453292f;
constexpr float MATH_RAD_TO_DEG = 57.295776f;
// A 16-bit heading (65536 to the turn) and degrees.
constexpr float MATH_DEG_TO_HEADING = 182.04445f;

// Radians and the other whole-turn units, each one constant multiply.
constexpr float MATH_HEADING_TO_RAD = 9.58738e-5f;      // 2 pi / 65536
constexpr float MATH_RAD_TO_HEADING = 10430.378f;       // 65536 / 2 pi
constexpr float MATH_RAD_TO_BYTE_ANGLE = 40.743664f;    // 128 / pi
constexpr float MATH_DEG_TO_BYTE_ANGLE = 0.7111111f;    // 256 / 360

// Degrees of a 16-bit heading, written as the game writes it (the product
// first, then the division: the rounding of the product is part of it).
static inline float math_headingToDegrees(float heading) { return heading * 360.0f / 65536.0f; }

// Shorter spellings some modules use, each a bit pattern of its own (not the
// constants above): degrees per radian to seven digits (one unit in the last
// place above MATH_RAD_TO_DEG), pi to six digits and half of that.
constexpr float MATH_RAD_TO_DEG_ROUNDED = 57.29578f;
constexpr float MATH_PI_ROUNDED = 3.14159f;
constexpr float MATH_HALF_PI_ROUNDED = 1.570795f;

// Constant tables.
extern const float math_cosQuarterTable[65];  // cos(i·π/128), i = 0..64
extern const u16 math_asinTableData[256];     // trunc(asin(i/256)·65536/(π/2))
extern const u16 math_acosCoarse[61];         // v = 0, 512, ..., 30720
extern const u16 math_acosFine[64];           // v = 30720, 30752, ..., 32736
extern const u16 math_acosEnd[5];             // v = 32736, 32744, ..., 32768

// Sine and cosine (radians).
float math_sine(float x);
float math_cosine(float x);
float math_sinf(float x);
float math_cosf(float x);
float math_tanf(float x);

// Inverse functions (radians).
float math_acos(float x);
float math_asin(float x);
float math_asinTable(float x);
float math_asinInterpolated(float x);
float math_asinByte(float x);
float math_asinf(float x);
float math_atan2(float s, float c);

// Byte angles.
float math_cosByte(u32 a);
float math_sinByte(u32 a);
float math_cosByteWrapped(s32 a);

// Wrapping and differences.
float math_wrapRadians(float x);
float math_wrapDegrees(float x);
void math_wrapDegreesInPlace(float* p);
float math_wrapToRange(float x, float max, float min);
float math_angleDiffDegrees(float a, float b);
s32 math_angleDiffDegreesInt(s32 a, s32 b);
float math_lerpAngleDegrees(float t, float from, float to);
float math_angleDiffRadians(float a, float b);
s32 math_wrapByte255(s32 a);

// Angles from vectors and vectors from angles (yaw 0 along +z).
float vec_yawDegrees(const Vec3f* v);
s32 vec_yawByte(const Vec3f* v);
void vec_toYawPitchDegrees(const Vec3f* v, float* yaw, float* pitch);
void math_directionFromAngles(Vec3f* out, float yaw, float pitch, float len);
void math_directionFromByteAngles(s32 yaw, s32 pitch, Vec3f* out, float len);
void math_polarXZ(float* x, float* z, float angle, float r);
void math_polarXZByte(s32 a, float* x, float* z, float r);
void math_rotateAroundXZDegrees(const float* p, const float* centre, float* out, float degrees);
