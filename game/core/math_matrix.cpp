#pragma GCC optimize("fp-contract=off")

// Float and fixed-point matrices.
#include <cstring>

#include "game/characters/character_status.h"
#include "game/core/math_convert.h"
#include "game/core/math_trig.h"
#include "game/core/math_vec.h"
#include "port_ram.h"

// Nonzero when joint matrices are FixedMatrix records, 0 when they are FloatMatrix. It must match
// the data handed to mtx_getTranslation and the mtx_localToWorld functions, as both formats take
// 64 bytes and nothing in them tells which they are.
GAME_BSS u8 mtx_jointMatricesFixed;
// How far mtx_localToWorld has got: 1 on entry, 3 in the fixed-point path, 5 in the float path, 0
// when done.
GAME_BSS u32 mtx_localToWorldStage;
GAME_BSS u32 mtx_localToWorldMatrix;
// The last offset passed that was not null; a call with a null offset leaves the older value here.
GAME_BSS Vec3f mtx_localToWorldOffset;

static const float MTX_DEG_TO_RAD = 0.017453292f;
// Degrees to radians and halved in one factor, for the half angles of the projection.
static const float MTX_DEG_TO_HALF_RAD = 0.008726646f;

// ---- Float matrix builders ----

void mtx_identity(FloatMatrix* m) {
    for (s32 i = 0; i < 4; i++)
        for (s32 j = 0; j < 4; j++) m->m[i][j] = i == j ? 1.0f : 0.0f;
}

void mtx_setIdentity(FloatMatrix* m) { mtx_identity(m); }

void mtx_scale(FloatMatrix* m, float sx, float sy, float sz) {
    mtx_identity(m);
    m->m[0][0] = sx;
    m->m[1][1] = sy;
    m->m[2][2] = sz;
}

void mtx_translation(FloatMatrix* m, float tx, float ty, float tz) {
    mtx_identity(m);
    m->m[3][0] = tx;
    m->m[3][1] = ty;
    m->m[3][2] = tz;
}

// The rotation of mtx_rotationDegrees with the game's sine pair, or with the
// boot code's.
static void mtx_rotationWithPair(FloatMatrix* m, float rx, float ry, float rz, bool bootPair) {
    // Turns about x first, then y, then z. With only rz = 90, row 0 becomes (0, 1, 0), so a point
    // on the x axis moves to the y axis.
    float r = rx * MTX_DEG_TO_RAD, p = ry * MTX_DEG_TO_RAD, h = rz * MTX_DEG_TO_RAD;
    float sr, cr, sp, cp, sh, ch;
    if (bootPair) {
        sr = math_sinf(r), cr = math_cosf(r);
        sp = math_sinf(p), cp = math_cosf(p);
        sh = math_sinf(h), ch = math_cosf(h);
    } else {
        sr = math_sine(r), cr = math_cosine(r);
        sp = math_sine(p), cp = math_cosine(p);
        sh = math_sine(h), ch = math_cosine(h);
    }
    float(*e)[4] = m->m;
    e[0][0] = cp * ch;
    e[0][1] = cp * sh;
    e[0][2] = -sp;
    e[0][3] = 0.0f;
    e[1][0] = sr * sp * ch - cr * sh;
    e[1][1] = sr * sp * sh + cr * ch;
    e[1][2] = sr * cp;
    e[1][3] = 0.0f;
    e[2][0] = cr * sp * ch + sr * sh;
    e[2][1] = cr * sp * sh - sr * ch;
    e[2][2] = cr * cp;
    e[2][3] = 0.0f;
    e[3][0] = 0.0f;
    e[3][1] = 0.0f;
    e[3][2] = 0.0f;
    e[3][3] = 1.0f;
}

void mtx_rotationDegrees(FloatMatrix* m, float rx, float ry, float rz) { mtx_rotationWithPair(m, rx, ry, rz, false); }

// Writes only the upper 3x3.
void mtx_setRotationScaleDegrees(FloatMatrix* m, float rx, float ry, float rz, float s0, float s1, float s2) {
    // The order differs from mtx_rotationDegrees: x first, then z, then y. The two agree when only
    // one angle is nonzero, but cannot be swapped in general.
    float r = rx * MTX_DEG_TO_RAD, p = ry * MTX_DEG_TO_RAD, h = rz * MTX_DEG_TO_RAD;
    float sr = math_sine(r), cr = math_cosine(r);
    float sp = math_sine(p), cp = math_cosine(p);
    float sh = math_sine(h), ch = math_cosine(h);
    float(*e)[4] = m->m;
    // Each scale multiplies a whole row, so it acts along the object's own axes before the
    // rotation.
    e[0][0] = ch * cp * s0;
    e[0][1] = sh * s0;
    e[0][2] = -ch * sp * s0;
    e[1][0] = (sr * sp - sh * cr * cp) * s1;
    e[1][1] = ch * cr * s1;
    e[1][2] = (sr * cp + sp * sh * cr) * s1;
    e[2][0] = (sp * cr + sr * sh * cp) * s2;
    e[2][1] = -sr * ch * s2;
    e[2][2] = (cp * cr - sp * sr * sh) * s2;
}

void mtx_fromRotScaleDegreesTrans(FloatMatrix* m, float rx, float ry, float rz, float s0, float s1, float s2,
                                  float tx, float ty, float tz) {
    mtx_setRotationScaleDegrees(m, rx, ry, rz, s0, s1, s2);
    // The call above leaves row 3 and column 3 unset, so they are filled here.
    m->m[0][3] = 0.0f;
    m->m[1][3] = 0.0f;
    m->m[2][3] = 0.0f;
    m->m[3][3] = 1.0f;
    m->m[3][0] = tx;
    m->m[3][1] = ty;
    m->m[3][2] = tz;
}

// The first three columns of rows 0-2 times the row's factor.
static inline void mtx_scaleRows(FloatMatrix* m, float s0, float s1, float s2) {
    const float s[3] = {s0, s1, s2};
    for (s32 i = 0; i < 3; i++)
        for (s32 j = 0; j < 3; j++) m->m[i][j] *= s[i];
}

void mtx_fromRotScaleTrans(FloatMatrix* m, float a, float b, float rx, float ry, float rz, float tx, float ty,
                           float tz) {
    mtx_rotationDegrees(m, rx, ry, rz);
    // The factor a serves both the x and z rows, and b the y row.
    mtx_scaleRows(m, a, b, a);
    m->m[3][0] = tx;
    m->m[3][1] = ty;
    m->m[3][2] = tz;
    m->m[3][3] = 1.0f;
}

// Multiplies the rotation already in m, so repeated calls build up the scale, while the
// translation is replaced. Column 3 is not touched.
void mtx_scaleAxesSetTranslation(FloatMatrix* m, float s0, float s1, float s2, float tx, float ty, float tz) {
    mtx_scaleRows(m, s0, s1, s2);
    m->m[3][0] = tx;
    m->m[3][1] = ty;
    m->m[3][2] = tz;
}

// Moves the translation by (x, y, z) in the matrix's own axes.
void mtx_translateLocal(FloatMatrix* m, float x, float y, float z) {
    float(*e)[4] = m->m;
    // Only row 3 is written and only rows 0 to 2 are read, so the update can run in place. The
    // offset is scaled and turned by the matrix before it is added.
    for (s32 j = 0; j < 3; j++) e[3][j] += x * e[0][j] + y * e[1][j] + z * e[2][j];
}

void mtx_rotationAxisDegrees(FloatMatrix* m, float angle, float ax, float ay, float az) {
    // The axis may have any length except 0, which would divide by zero.
    float inv = 1.0f / port_sqrtf(ax * ax + ay * ay + az * az);
    ax *= inv;
    ay *= inv;
    az *= inv;
    float rad = angle * MTX_DEG_TO_RAD;
    float s = math_sinf(rad), c = math_cosf(rad);
    // A turn of 90 degrees about z gives e[0][1] = 1 and e[1][0] = -1, the same sense as rz in
    // mtx_rotationDegrees.
    float k = 1.0f - c;
    mtx_identity(m);
    float(*e)[4] = m->m;
    e[0][0] = ax * ax + (1.0f - ax * ax) * c;
    e[1][1] = ay * ay + (1.0f - ay * ay) * c;
    e[2][2] = az * az + (1.0f - az * az) * c;
    e[0][1] = ax * ay * k + az * s;
    e[1][0] = ax * ay * k - az * s;
    e[0][2] = ax * az * k - ay * s;
    e[2][0] = ax * az * k + ay * s;
    e[1][2] = ay * az * k + ax * s;
    e[2][1] = ay * az * k - ax * s;
}

// The projection, and in *norm the perspective normaliser of the vertex
// commands.
void mtx_perspective(FloatMatrix* m, u16* norm, float fovV, float fovH, float near, float far, float scale) {
    mtx_identity(m);
    float h = fovH * MTX_DEG_TO_HALF_RAD;
    float v = fovV * MTX_DEG_TO_HALF_RAD;
    float(*e)[4] = m->m;
    // The cotangent of half the field of view: 90 degrees gives 1. Neither angle may be 0, where
    // the sine is 0.
    e[0][0] = math_cosf(h) / math_sinf(h);
    e[1][1] = math_cosf(v) / math_sinf(v);
    // With row 3 below, this maps a depth of -near to -1 and -far to +1 after the division by w.
    // near and far must differ.
    e[2][2] = (near + far) / (near - far);
    e[2][3] = -1.0f;
    e[3][2] = 2.0f * near * far / (near - far);
    e[3][3] = 0.0f;
    // Scaling all sixteen elements, w included, leaves projected positions unchanged, since the
    // factor cancels in the division by w.
    for (s32 i = 0; i < 4; i++)
        for (s32 j = 0; j < 4; j++) e[i][j] *= scale;
    if (norm != nullptr) {
        float sum = near + far;
        // At a sum of 2 the quotient below would be 65536, one more than a u16 holds, so such sums
        // get the largest value.
        if (sum <= 2.0f) {
            *norm = 0xFFFF;
        } else {
            // For near 10 and far 6000, 131072 / 6010 truncates to 21. Sums above 131072 would
            // give 0 and are raised to 1.
            u16 n = (u16)math_truncToInt(131072.0f / sum);
            *norm = n == 0 ? 1 : n;
        }
    }
}

void mtx_ortho(FloatMatrix* m, float l, float r, float b, float t, float n, float f, float scale) {
    mtx_identity(m);
    float(*e)[4] = m->m;
    // Maps the box to -1..1 on each axis: with l = 0 and r = 320, x = 0 lands on -1 and x = 320 on
    // 1. Each pair of bounds must differ.
    e[0][0] = 2.0f / (r - l);
    e[1][1] = 2.0f / (t - b);
    e[2][2] = -2.0f / (f - n);
    e[3][0] = -(r + l) / (r - l);
    e[3][1] = -(t + b) / (t - b);
    e[3][2] = -(f + n) / (f - n);
    e[3][3] = 1.0f;
    for (s32 i = 0; i < 4; i++)
        for (s32 j = 0; j < 4; j++) e[i][j] *= scale;
}

// v / |v|.
static inline void mtx_unit(float* x, float* y, float* z) {
    // The vector must not be zero, or the divisions give NaN.
    float len = port_sqrtf(*x * *x + *y * *y + *z * *z);
    *x /= len;
    *y /= len;
    *z /= len;
}

// The camera-to-world matrix of a camera at eye looking at at.
void mtx_lookAt(FloatMatrix* m, float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ, float upX,
                float upY, float upZ) {
    // The z axis points from the target back to the eye, so the camera looks along its own -z.
    float zx = eyeX - atX, zy = eyeY - atY, zz = eyeZ - atZ;
    mtx_unit(&zx, &zy, &zz);
    // x is up cross z and y is z cross x, so up need not be square to the view. It must not be
    // parallel to it, though, as x would then have no length.
    float xx = upY * zz - upZ * zy, xy = upZ * zx - upX * zz, xz = upX * zy - upY * zx;
    mtx_unit(&xx, &xy, &xz);
    float yx = zy * xz - zz * xy, yy = zz * xx - zx * xz, yz = zx * xy - zy * xx;
    mtx_unit(&yx, &yy, &yz);
    float(*e)[4] = m->m;
    e[0][0] = xx, e[0][1] = xy, e[0][2] = xz, e[0][3] = 0.0f;
    e[1][0] = yx, e[1][1] = yy, e[1][2] = yz, e[1][3] = 0.0f;
    e[2][0] = zx, e[2][1] = zy, e[2][2] = zz, e[2][3] = 0.0f;
    e[3][0] = eyeX, e[3][1] = eyeY, e[3][2] = eyeZ, e[3][3] = 1.0f;
}

// The inverse of an affine matrix: the upper 3x3 by cofactors over the
// determinant, the translation carried through it. out may be m.
void mtx_invert3x3(const FloatMatrix* m, FloatMatrix* out) {
    const float(*e)[4] = m->m;
    float c[3][3];
    // Cofactors with their signs already worked in through the order of the indices, so no
    // separate sign step is needed.
    c[0][0] = e[1][1] * e[2][2] - e[1][2] * e[2][1];
    c[0][1] = e[1][2] * e[2][0] - e[1][0] * e[2][2];
    c[0][2] = e[1][0] * e[2][1] - e[1][1] * e[2][0];
    c[1][0] = e[0][2] * e[2][1] - e[0][1] * e[2][2];
    c[1][1] = e[0][0] * e[2][2] - e[0][2] * e[2][0];
    c[1][2] = e[0][1] * e[2][0] - e[0][0] * e[2][1];
    c[2][0] = e[0][1] * e[1][2] - e[0][2] * e[1][1];
    c[2][1] = e[0][2] * e[1][0] - e[0][0] * e[1][2];
    c[2][2] = e[0][0] * e[1][1] - e[0][1] * e[1][0];
    // Expands along row 0. A matrix that flattens space has a determinant of 0 and no usable
    // inverse.
    float det = e[0][0] * c[0][0] + e[0][1] * c[0][1] + e[0][2] * c[0][2];
    float inv[3][3];
    // The indices are swapped because the inverse uses the transposed cofactors.
    for (s32 i = 0; i < 3; i++)
        for (s32 j = 0; j < 3; j++) inv[i][j] = c[j][i] / det;
    // Copied before the first write to out; together with c and inv, this is what lets out be m.
    float p[3] = {e[3][0], e[3][1], e[3][2]};
    float(*o)[4] = out->m;
    for (s32 i = 0; i < 3; i++) {
        for (s32 j = 0; j < 3; j++) o[i][j] = inv[i][j];
        o[i][3] = 0.0f;
    }
    // The new translation is the old one negated and passed through the inverse 3x3, so a point at
    // the old translation goes back to the origin.
    for (s32 j = 0; j < 3; j++) o[3][j] = -(p[0] * inv[0][j] + p[1] * inv[1][j] + p[2] * inv[2][j]);
    o[3][3] = 1.0f;
}

// The inverse of a rotation and translation (scales ignored).
void mtx_invertRigid(const FloatMatrix* m, FloatMatrix* out) {
    float px = 0, py = 0, pz = 0, ax = 0, ay = 0, az = 0, sx = 0, sy = 0, sz = 0;
    mtx_decompose(m, &px, &py, &pz, &ax, &ay, &az, &sx, &sy, &sz);
    FloatMatrix t, rz, ry, rx, a, b;
    // Undoes the parts in reverse order: first the translation, then z, y and x, since
    // mtx_rotationDegrees turns x, y, z.
    mtx_translation(&t, -px, -py, -pz);
    mtx_rotationDegrees(&rz, 0.0f, 0.0f, -az);
    mtx_rotationDegrees(&ry, 0.0f, -ay, 0.0f);
    mtx_rotationDegrees(&rx, -ax, 0.0f, 0.0f);
    // The products alternate between a and b, as mtx_multiply may not write to one of its inputs.
    // m is no longer read by now.
    mtx_multiply(&t, &rz, &a);
    mtx_multiply(&a, &ry, &b);
    mtx_multiply(&b, &rx, out);
}

// Row 3's first three elements are left as they were.
void quat_toMatrix(const Quaternion* q, FloatMatrix* m) {
    float w = q->w, x = q->x, y = q->y, z = q->z;
    // Dividing by the squared length lets q have any length but 0. For w = z = 1 and x = y = 0, s
    // is 1 and row 0 becomes (0, 1, 0), a quarter turn about z.
    float s = 2.0f / (w * w + x * x + y * y + z * z);
    float(*e)[4] = m->m;
    e[0][0] = 1.0f - s * (y * y + z * z);
    e[1][1] = 1.0f - s * (x * x + z * z);
    e[2][2] = 1.0f - s * (x * x + y * y);
    e[0][1] = s * (x * y + w * z);
    e[1][0] = s * (x * y - w * z);
    e[0][2] = s * (x * z - w * y);
    e[2][0] = s * (x * z + w * y);
    e[1][2] = s * (y * z + w * x);
    e[2][1] = s * (y * z - w * x);
    e[0][3] = 0.0f;
    e[1][3] = 0.0f;
    e[2][3] = 0.0f;
    e[3][3] = 1.0f;
}

// ---- Products and transforms ----

// out must not be a or b.
void mtx_multiply(const FloatMatrix* a, const FloatMatrix* b, FloatMatrix* out) {
    // For a point, a acts first and b second: a joint's local matrix goes in a and its parent's in
    // b.
    for (s32 i = 0; i < 4; i++)
        for (s32 j = 0; j < 4; j++)
            out->m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                           a->m[i][3] * b->m[3][j];
}

// out may be a or b.
void mtx_product(const FloatMatrix* a, const FloatMatrix* b, FloatMatrix* out) {
    // The result is finished in a temporary before the copy, which is what allows out to overlap
    // an input.
    FloatMatrix t;
    mtx_multiply(a, b, &t);
    *out = t;
}

void mtx_transformPoint(const FloatMatrix* m, float* ox, float* oy, float* oz, float x, float y, float z) {
    const float(*e)[4] = m->m;
    // Takes w as 1 and does not compute the result's w, so this suits affine matrices;
    // mtx_transformPointW also returns w.
    float rx = x * e[0][0] + y * e[1][0] + z * e[2][0] + e[3][0];
    float ry = x * e[0][1] + y * e[1][1] + z * e[2][1] + e[3][1];
    float rz = x * e[0][2] + y * e[1][2] + z * e[2][2] + e[3][2];
    *ox = rx;
    *oy = ry;
    *oz = rz;
}

void mtx_applyToPoint(const FloatMatrix* m, const Vec3f* in, Vec3f* out) {
    float x = in->x, y = in->y, z = in->z;
    mtx_transformPoint(m, &out->x, &out->y, &out->z, x, y, z);
}

void mtx_transformPointW(const FloatMatrix* m, float* ox, float* oy, float* oz, float x, float y, float z,
                         float* ow) {
    const float(*e)[4] = m->m;
    // w is handed back without dividing x, y and z by it; a caller projecting a point has to do
    // that.
    float w = x * e[0][3] + y * e[1][3] + z * e[2][3] + e[3][3];
    mtx_transformPoint(m, ox, oy, oz, x, y, z);
    *ow = w;
}

static void mtx_fromPose(const PoseRecord* pose, FloatMatrix* m) {
    // The angles are taken as degrees and the position is converted to float without scaling.
    mtx_rotationDegrees(m, pose->angle[0], pose->angle[1], pose->angle[2]);
    m->m[3][0] = (float)pose->position[0];
    m->m[3][1] = (float)pose->position[1];
    m->m[3][2] = (float)pose->position[2];
}

// Takes arrays of pointers to points, where mtx_transformPointArrayByPose takes the points
// themselves. Both build the pose matrix once for all n points.
void mtx_transformPointsByPose(const PoseRecord* pose, const Vec3f** in, Vec3f** out, s32 n) {
    FloatMatrix m;
    mtx_fromPose(pose, &m);
    for (s32 i = 0; i < n; i++) mtx_applyToPoint(&m, in[i], out[i]);
}

void mtx_transformPointArrayByPose(const PoseRecord* pose, const Vec3f* in, Vec3f* out, s32 n) {
    FloatMatrix m;
    mtx_fromPose(pose, &m);
    for (s32 i = 0; i < n; i++) mtx_applyToPoint(&m, &in[i], &out[i]);
}

// Element j (0..15, row-major) of a fixed-point matrix as its 16.16 value.
static inline s32 mtx_fixedElement(const FixedMatrix* f, s32 j) {
    // Two neighbouring elements share a word in each half of the matrix: the even one has the
    // upper 16 bits, the odd one the lower. For 1.5 at j = 12, integer[6] has 0x0001 and
    // fraction[6] has 0x8000 in the upper bits, giving 0x00018000.
    s32 k = j >> 1;
    if ((j & 1) == 0) return (s32)((f->integer[k] & 0xFFFF0000u) | (f->fraction[k] >> 16));
    return (s32)((f->integer[k] << 16) | (f->fraction[k] & 0xFFFFu));
}

void mtx_getTranslation(const void* matrices, s32 n, Vec3f* out) {
    if (mtx_jointMatricesFixed) {
        const FixedMatrix* f = (const FixedMatrix*)matrices + n;
        // Elements 12 to 14 are row 3, and dividing by 65536 turns 16.16 back into a float.
        out->x = (float)mtx_fixedElement(f, 12) / 65536.0f;
        out->y = (float)mtx_fixedElement(f, 13) / 65536.0f;
        out->z = (float)mtx_fixedElement(f, 14) / 65536.0f;
    } else {
        const FloatMatrix* m = (const FloatMatrix*)matrices + n;
        out->x = m->m[3][0];
        out->y = m->m[3][1];
        out->z = m->m[3][2];
    }
}

static inline bool mtx_isZeroOffset(const Vec3f* v) { return v->x == 0.0f && v->y == 0.0f && v->z == 0.0f; }

void mtx_localToWorld(const Vec3f* offset, Vec3f* out, const void* jointMatrix) {
    mtx_localToWorldStage = 1;
    mtx_localToWorldMatrix = (u32)(uintptr_t)jointMatrix;
    if (offset != nullptr) mtx_localToWorldOffset = *offset;
    // A null or zero offset asks for the joint's own position, which is just the translation, so
    // no matrix product or conversion is needed.
    if (offset == nullptr || mtx_isZeroOffset(offset)) {
        mtx_getTranslation(jointMatrix, 0, out);
    } else if (mtx_jointMatricesFixed) {
        mtx_localToWorldStage = 3;
        FloatMatrix m;
        mtx_fixedToFloat(&m, (const FixedMatrix*)jointMatrix);
        mtx_applyToPoint(&m, offset, out);
    } else {
        mtx_localToWorldStage = 5;
        mtx_applyToPoint((const FloatMatrix*)jointMatrix, offset, out);
    }
    mtx_localToWorldStage = 0;
}

void mtx_localToWorldMany(const Vec3f** offsets, Vec3f** outs, const void* jointMatrix, s32 n) {
    // Declared outside the if because m may point to it for the whole loop. Fixed matrices are
    // converted once rather than for each point.
    FloatMatrix converted;
    const FloatMatrix* m = (const FloatMatrix*)jointMatrix;
    if (mtx_jointMatricesFixed) {
        mtx_fixedToFloat(&converted, (const FixedMatrix*)jointMatrix);
        m = &converted;
    }
    for (s32 i = 0; i < n; i++) {
        // Null entries are allowed in offsets and give the joint's position, but each entry of
        // outs must be a valid pointer.
        if (offsets[i] == nullptr || mtx_isZeroOffset(offsets[i]))
            mtx_getTranslation(jointMatrix, 0, outs[i]);
        else
            mtx_applyToPoint(m, offsets[i], outs[i]);
    }
}

// ---- Fixed-point matrices ----

s32 mtx_elementRounded(float element) { return math_roundToInt(element * 65536.0f); }

// Cuts toward zero where mtx_elementRounded goes to the nearest: 0.3 is 19660.8 units, so this
// gives 19660 and the other 19661. An element has to lie from -32768 to just under 32768 to fit.
s32 mtx_elementTruncated(float element) { return math_truncToInt(element * 65536.0f); }

void mtx_toFixedWith(const FloatMatrix* src, FixedMatrix* dst, MtxElementConvert convert) {
    s32 v[16];
    for (s32 j = 0; j < 16; j++) v[j] = convert(src->m[j >> 2][j & 3]);
    for (s32 k = 0; k < 8; k++) {
        // The pair 1.5 and -1.0 converts to 0x00018000 and 0xFFFF0000, packed as integer
        // 0x0001FFFF and fraction 0x80000000.
        u32 first = (u32)v[2 * k], second = (u32)v[2 * k + 1];
        dst->integer[k] = (first & 0xFFFF0000u) | (second >> 16);
        dst->fraction[k] = (first << 16) | (second & 0xFFFFu);
    }
}

void mtx_toFixed(const FloatMatrix* src, FixedMatrix* dst) { mtx_toFixedWith(src, dst, mtx_elementRounded); }

void mtx_toFixedTruncated(const FloatMatrix* src, FixedMatrix* dst) {
    mtx_toFixedWith(src, dst, mtx_elementTruncated);
}

void mtx_fixedToFloat(FloatMatrix* dst, const FixedMatrix* src) {
    FloatMatrix t;
    // Multiplying by 1/65536 is exact, being a power of two; only the conversion of a large s32 to
    // float can round.
    for (s32 j = 0; j < 16; j++) t.m[j >> 2][j & 3] = (float)mtx_fixedElement(src, j) * (1.0f / 65536.0f);
    *dst = t;
}

void mtx_identityFixed(FixedMatrix* dst) {
    memset(dst, 0, sizeof(*dst));
    // The four diagonal ones are elements 0, 5, 10 and 15. The even ones fall in the upper half of
    // their word, hence 0x00010000, the odd ones in the lower, hence 1.
    dst->integer[0] = 0x00010000u;
    dst->integer[2] = 1;
    dst->integer[5] = 0x00010000u;
    dst->integer[7] = 1;
}

void mtx_scaleFixed(FixedMatrix* dst, float sx, float sy, float sz) {
    FloatMatrix m;
    mtx_scale(&m, sx, sy, sz);
    // Whether a builder rounds or truncates can change the lowest bit of an element, so the two
    // conversions are not interchangeable where exact results matter.
    mtx_toFixedTruncated(&m, dst);
}

void mtx_translationFixed(FixedMatrix* dst, float tx, float ty, float tz) {
    FloatMatrix m;
    mtx_translation(&m, tx, ty, tz);
    mtx_toFixedTruncated(&m, dst);
}

void mtx_rotationFixedDegrees(FixedMatrix* dst, float rx, float ry, float rz) {
    FloatMatrix m;
    // Of the rotation builders here, only this one uses math_sinf and math_cosf for its three
    // angles; mtx_rotationDegrees uses math_sine and math_cosine.
    mtx_rotationWithPair(&m, rx, ry, rz, true);
    mtx_toFixedTruncated(&m, dst);
}

// Column 3 of each matrix is not read and becomes (0, 0, 0, 1).
void mtx_arrayToFixedInPlace(void* matrices, s32 n) {
    u8* p = (u8*)matrices;
    for (s32 i = 0; i < n; i++, p += 64) {
        FloatMatrix m;
        // The same 64 bytes hold a float matrix before and a fixed one after, so each goes through
        // a local copy. Running this twice on an array would read fixed-point words as floats.
        memcpy(&m, p, 64);
        m.m[0][3] = 0.0f;
        m.m[1][3] = 0.0f;
        m.m[2][3] = 0.0f;
        m.m[3][3] = 1.0f;
        FixedMatrix f;
        mtx_toFixed(&m, &f);
        memcpy(p, &f, 64);
    }
}

void mtx_multiplyFixed(const FixedMatrix* a, const FixedMatrix* b, FixedMatrix* dst) {
    FloatMatrix fa, fb, out;
    // Both inputs are converted before dst is written, so dst may be a or b. A float holds 24
    // significant bits, so elements of 256 or more may lose low fraction bits on the way.
    mtx_fixedToFloat(&fa, a);
    mtx_fixedToFloat(&fb, b);
    mtx_product(&fa, &fb, &out);
    mtx_toFixedTruncated(&out, dst);
}

void mtx_perspectiveFixed(FixedMatrix* dst, u16* norm, float fovV, float fovH, float near, float far, float scale) {
    FloatMatrix m;
    mtx_perspective(&m, norm, fovV, fovH, near, far, scale);
    mtx_toFixed(&m, dst);
}

void mtx_orthoFixed(FixedMatrix* dst, float l, float r, float b, float t, float n, float f, float scale) {
    FloatMatrix m;
    mtx_ortho(&m, l, r, b, t, n, f, scale);
    mtx_toFixedTruncated(&m, dst);
}

void mtx_rotationAxisFixed(FixedMatrix* dst, float angle, float ax, float ay, float az) {
    FloatMatrix m;
    mtx_rotationAxisDegrees(&m, angle, ax, ay, az);
    mtx_toFixed(&m, dst);
}

void mtx_identityFixedFromFloat(FixedMatrix* dst) {
    FloatMatrix m;
    mtx_identity(&m);
    mtx_toFixedTruncated(&m, dst);
}

static inline void mtx_setTranslation(FloatMatrix* m, float tx, float ty, float tz) {
    m->m[3][0] = tx;
    m->m[3][1] = ty;
    m->m[3][2] = tz;
    m->m[3][3] = 1.0f;
}

void mtx_fixedFromRotTrans(FixedMatrix* dst, float rx, float ry, float rz, float tx, float ty, float tz) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, rx, ry, rz);
    mtx_setTranslation(&m, tx, ty, tz);
    mtx_toFixed(&m, dst);
}

void mtx_fixedFromRotScaleTrans(FixedMatrix* dst, float rx, float ry, float rz, float s0, float s1, float s2,
                                float tx, float ty, float tz) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, rx, ry, rz);
    // Row scales act before the rotation, along the object's own axes. Row 3 is not scaled, so the
    // translation keeps its given length.
    mtx_scaleRows(&m, s0, s1, s2);
    mtx_setTranslation(&m, tx, ty, tz);
    mtx_toFixed(&m, dst);
}

void mtx_fixedFromRotAxisScale(FixedMatrix* dst, float a, float b, float rx, float ry, float rz, float c0, float c1,
                               float c2, float tx, float ty, float tz) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, rx, ry, rz);
    const float c[3] = {c0, c1, c2};
    // Scales the columns, which acts after the rotation along the outer axes, while the row scale
    // below acts before it along the object's own. A rotated object is therefore skewed when c0,
    // c1 and c2 differ.
    for (s32 i = 0; i < 3; i++)
        for (s32 j = 0; j < 3; j++) m.m[i][j] *= c[j];
    mtx_scaleRows(&m, a, b, a);
    mtx_setTranslation(&m, tx, ty, tz);
    mtx_toFixed(&m, dst);
}

void mtx_fixedFromRotRowScale(FixedMatrix* dst, float a, float b, float rx, float ry, float rz, float tx, float ty,
                              float tz) {
    FloatMatrix m;
    mtx_rotationDegrees(&m, rx, ry, rz);
    mtx_scaleRows(&m, a, b, a);
    mtx_setTranslation(&m, tx, ty, tz);
    mtx_toFixed(&m, dst);
}

// The matrix of an object at p facing the target t, with its axes scaled by
// c0, c1, c2 and its rows by a, b, a.
void mtx_lookAtFixed(FixedMatrix* dst, float a, float b, float c0, float c1, float c2, float px, float py, float pz,
                     float tx, float ty, float tz) {
    float dx = tx - px, dy = ty - py, dz = tz - pz;
    // Row 2 faces the target, the opposite of mtx_lookAt, whose z axis points away from it. The
    // two points must not coincide.
    mtx_unit(&dx, &dy, &dz);
    // The length of the direction's level part. A target straight above or below gives 0 here and
    // leaves the side axis undefined.
    float h = port_sqrtf(dx * dx + dz * dz);
    // The side axis is level, with no y part, so the object never rolls. For a target along +z the
    // three axes come out as plain x, y and z.
    float ux = dz / h, uz = -dx / h;
    float vx = dy * uz, vy = dz * ux - dx * uz, vz = -dy * ux;
    mtx_unit(&vx, &vy, &vz);
    FloatMatrix m;
    float(*e)[4] = m.m;
    // The c factors go by column and a, b, a by row, as in mtx_fixedFromRotAxisScale; the position
    // is not scaled.
    e[0][0] = ux * c0 * a, e[0][1] = 0.0f, e[0][2] = uz * c2 * a, e[0][3] = 0.0f;
    e[1][0] = vx * c0 * b, e[1][1] = vy * c1 * b, e[1][2] = vz * c2 * b, e[1][3] = 0.0f;
    e[2][0] = dx * c0 * a, e[2][1] = dy * c1 * a, e[2][2] = dz * c2 * a, e[2][3] = 0.0f;
    e[3][0] = px, e[3][1] = py, e[3][2] = pz, e[3][3] = 1.0f;
    mtx_toFixed(&m, dst);
}

// Row 3 as floats: integer half + fraction half / 65536.
void mtx_getFixedTranslation(Vec3f* out, const FixedMatrix* src) {
    // The integer half is signed and the fraction is always added: -0.5 is stored as 0xFFFF and
    // 0x8000, read as -1 + 0.5. Without the s16 cast, negative positions would come out near
    // 65536.
    out->x = (float)(s16)(src->integer[6] >> 16) + (float)(src->fraction[6] >> 16) / 65536.0f;
    out->y = (float)(s16)(src->integer[6] & 0xFFFF) + (float)(src->fraction[6] & 0xFFFF) / 65536.0f;
    out->z = (float)(s16)(src->integer[7] >> 16) + (float)(src->fraction[7] >> 16) / 65536.0f;
}
