// The game's linear algebra: float vectors, 4x4 float matrices in the
// row-vector convention (p' = p·M, translation in row 3), the 64-byte
// fixed-point display matrix, the conversions between the two, the matrix
// builders (angles in degrees), quaternions, and the joint-matrix routines.
#pragma once

#include <cstddef>

#include "port.h"

struct Vec3f {
    float x, y, z;
};
static_assert(sizeof(Vec3f) == 12);
static_assert(offsetof(Vec3f, z) == 8);

// m[row][column]; rows 0-2 the transformed axes, row 3 the translation.
struct FloatMatrix {
    float m[4][4];
};
static_assert(sizeof(FloatMatrix) == 64);

// Sixteen signed 16.16 elements: words 0-7 hold the integer halves and words
// 8-15 the fraction halves, two elements a word, the first in the upper half.
// Word k covers elements m[k/2][2(k%2)] and m[k/2][2(k%2)+1].
struct FixedMatrix {
    u32 integer[8];
    u32 fraction[8];
};
static_assert(sizeof(FixedMatrix) == 64);
static_assert(offsetof(FixedMatrix, fraction) == 32);

struct Quaternion {
    float w, x, y, z;
};
static_assert(sizeof(Quaternion) == 16);
static_assert(offsetof(Quaternion, x) == 4);

// Three angles in degrees and a 16-bit position (the layout of a prop's pose).
struct PoseRecord {
    float angle[3];
    s16 position[3];
};
static_assert(offsetof(PoseRecord, position) == 12);

// Set while the joint matrices of character models are FixedMatrix records
// (else FloatMatrix records; 64 bytes either way).
extern u8 mtx_jointMatricesFixed;
// What mtx_localToWorld was doing, for post-mortem reading: the stage (1 on
// entry, 3 with a fixed-point joint matrix, 5 with a float one, 0 on return),
// the joint matrix and the offset.
extern u32 mtx_localToWorldStage;
extern u32 mtx_localToWorldMatrix;
extern Vec3f mtx_localToWorldOffset;

// ---- Float matrix builders ----
void mtx_identity(FloatMatrix* m);
void mtx_setIdentity(FloatMatrix* m);
void mtx_scale(FloatMatrix* m, float sx, float sy, float sz);
void mtx_translation(FloatMatrix* m, float tx, float ty, float tz);
void mtx_rotationDegrees(FloatMatrix* m, float rx, float ry, float rz);
void mtx_setRotationScaleDegrees(FloatMatrix* m, float rx, float ry, float rz, float s0, float s1, float s2);
void mtx_fromRotScaleDegreesTrans(FloatMatrix* m, float rx, float ry, float rz, float s0, float s1, float s2,
                                  float tx, float ty, float tz);
void mtx_fromRotScaleTrans(FloatMatrix* m, float a, float b, float rx, float ry, float rz, float tx, float ty,
                           float tz);
void mtx_scaleAxesSetTranslation(FloatMatrix* m, float s0, float s1, float s2, float tx, float ty, float tz);
void mtx_translateLocal(FloatMatrix* m, float x, float y, float z);
void mtx_rotationAxisDegrees(FloatMatrix* m, float angle, float ax, float ay, float az);
void mtx_perspective(FloatMatrix* m, u16* norm, float fovV, float fovH, float near, float far, float scale);
void mtx_ortho(FloatMatrix* m, float l, float r, float b, float t, float n, float f, float scale);
void mtx_lookAt(FloatMatrix* m, float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ, float upX,
                float upY, float upZ);
void mtx_invert3x3(const FloatMatrix* m, FloatMatrix* out);
void mtx_invertRigid(const FloatMatrix* m, FloatMatrix* out);
void quat_toMatrix(const Quaternion* q, FloatMatrix* m);

// ---- Products and transforms ----
void mtx_multiply(const FloatMatrix* a, const FloatMatrix* b, FloatMatrix* out);
void mtx_product(const FloatMatrix* a, const FloatMatrix* b, FloatMatrix* out);
void mtx_transformPoint(const FloatMatrix* m, float* ox, float* oy, float* oz, float x, float y, float z);
void mtx_applyToPoint(const FloatMatrix* m, const Vec3f* in, Vec3f* out);
void mtx_transformPointW(const FloatMatrix* m, float* ox, float* oy, float* oz, float x, float y, float z,
                         float* ow);
void mtx_transformPointsByPose(const PoseRecord* pose, const Vec3f** in, Vec3f** out, s32 n);
void mtx_transformPointArrayByPose(const PoseRecord* pose, const Vec3f* in, Vec3f* out, s32 n);
void mtx_getTranslation(const void* matrices, s32 n, Vec3f* out);
void mtx_localToWorld(const Vec3f* offset, Vec3f* out, const void* jointMatrix);
void mtx_localToWorldMany(const Vec3f** offsets, Vec3f** outs, const void* jointMatrix, s32 n);

// ---- Fixed-point matrices ----
// An element converter: element·65536 as a signed integer, 0x7FFFFFFF when
// that is NaN or outside [-2^31, 2^31).
typedef s32 (*MtxElementConvert)(float element);
s32 mtx_elementRounded(float element);    // to nearest, ties to even
s32 mtx_elementTruncated(float element);  // toward zero

void mtx_toFixedWith(const FloatMatrix* src, FixedMatrix* dst, MtxElementConvert convert);
void mtx_toFixed(const FloatMatrix* src, FixedMatrix* dst);
void mtx_toFixedTruncated(const FloatMatrix* src, FixedMatrix* dst);
void mtx_fixedToFloat(FloatMatrix* dst, const FixedMatrix* src);
void mtx_identityFixed(FixedMatrix* dst);
void mtx_scaleFixed(FixedMatrix* dst, float sx, float sy, float sz);
void mtx_translationFixed(FixedMatrix* dst, float tx, float ty, float tz);
void mtx_rotationFixedDegrees(FixedMatrix* dst, float rx, float ry, float rz);
void mtx_arrayToFixedInPlace(void* matrices, s32 n);
void mtx_multiplyFixed(const FixedMatrix* a, const FixedMatrix* b, FixedMatrix* dst);
void mtx_perspectiveFixed(FixedMatrix* dst, u16* norm, float fovV, float fovH, float near, float far, float scale);
void mtx_orthoFixed(FixedMatrix* dst, float l, float r, float b, float t, float n, float f, float scale);
void mtx_rotationAxisFixed(FixedMatrix* dst, float angle, float ax, float ay, float az);
void mtx_identityFixedFromFloat(FixedMatrix* dst);
void mtx_fixedFromRotTrans(FixedMatrix* dst, float rx, float ry, float rz, float tx, float ty, float tz);
void mtx_fixedFromRotScaleTrans(FixedMatrix* dst, float rx, float ry, float rz, float s0, float s1, float s2,
                                float tx, float ty, float tz);
void mtx_fixedFromRotAxisScale(FixedMatrix* dst, float a, float b, float rx, float ry, float rz, float c0, float c1,
                               float c2, float tx, float ty, float tz);
void mtx_fixedFromRotRowScale(FixedMatrix* dst, float a, float b, float rx, float ry, float rz, float tx, float ty,
                              float tz);
void mtx_lookAtFixed(FixedMatrix* dst, float a, float b, float c0, float c1, float c2, float px, float py, float pz,
                     float tx, float ty, float tz);
void mtx_getFixedTranslation(Vec3f* out, const FixedMatrix* src);

// ---- Vectors (out may be an input) ----
void vec_add(const Vec3f* a, const Vec3f* b, Vec3f* out);
void vec_subtract(const Vec3f* a, const Vec3f* b, Vec3f* out);
void vec_difference(const Vec3f* a, const Vec3f* b, Vec3f* out);
void vec_scale(const Vec3f* v, Vec3f* out, float s);
float vec_dot(const Vec3f* a, const Vec3f* b);
float vec_dotProduct(const Vec3f* a, const Vec3f* b);
void vec_cross(const Vec3f* a, const Vec3f* b, Vec3f* out);
void vec_crossProduct(const Vec3f* a, const Vec3f* b, Vec3f* out);
float vec_length(const Vec3f* v);
float vec_magnitude(const Vec3f* v);
s32 vec_normalize(const Vec3f* src, Vec3f* dst, float* lenOut, float* invOut);
void vec_normalizeCopy(const Vec3f* src, Vec3f* dst);
void vec_directionTo(const Vec3f* a, const Vec3f* b, Vec3f* out);
void vec_normalizeInPlace3(float* x, float* y, float* z);
s32 vec_perpendicularBasis(const Vec3f* v, Vec3f* e1, Vec3f* e2);
s32 math_approxLength3i(s32 x, s32 y, s32 z);
s32 math_approxDistance2i(s32 x1, s32 z1, s32 x2, s32 z2);

// ---- Quaternions (w, x, y, z) ----
void quat_alignSign(const Quaternion* a, Quaternion* b);
void quat_fromMatrix(const FloatMatrix* m, Quaternion* q);
void quat_slerp(const Quaternion* a, const Quaternion* b, Quaternion* out, float t);
