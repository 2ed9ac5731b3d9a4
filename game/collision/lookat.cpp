// Look-at view matrices.
#include "game/collision/lookat.h"

#include <cmath>

namespace {

// Builds view matrices from an eye, a target and an up vector. The look axis points from the
// target back to the eye, right is up x look, and up is recomputed as look x right, so the given
// up need not be unit length or square to the view. The fixed-point forms build the float matrix
// on the stack and convert it; the reflect form also replaces zero axes.
const float LOOKAT_ZERO_SCALE = 999.99994f;

// v scaled by `sign` / |v|, or by `sign` x 999.99994 when it has no length.
void lookat_scale(float* v, float sign) {
    float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // An all-zero vector stays zero; the branch keeps 0 / 0 from putting NaN into the matrix.
    float s = len == 0.0f ? sign * LOOKAT_ZERO_SCALE : sign / len;
    v[0] *= s, v[1] *= s, v[2] *= s;
}

void lookat_cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

bool lookat_isZero(const float* v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f; }

void lookat_fill(FloatMatrix* m, const float* eye, const float* right, const float* up, const float* look) {
    for (int i = 0; i < 3; i++) {
        m->m[i][0] = right[i];
        m->m[i][1] = up[i];
        m->m[i][2] = look[i];
        m->m[i][3] = 0.0f;
    }
    m->m[3][0] = -(eye[0] * right[0] + eye[1] * right[1] + eye[2] * right[2]);
    m->m[3][1] = -(eye[0] * up[0] + eye[1] * up[1] + eye[2] * up[2]);
    // Eye (0, 0, 10) looking at the origin with up (0, 1, 0) gives look (0, 0, 1) and -10 here, so
    // the target lands at z = -10.
    m->m[3][2] = -(eye[0] * look[0] + eye[1] * look[1] + eye[2] * look[2]);
    m->m[3][3] = 1.0f;
}

// One light entry: both colour words, then the direction bytes.
void lookat_entry(u8* entry, u32 colour, const float* dir) {
    for (int w = 0; w < 2; w++) {
        entry[4 * w + 0] = (u8)(colour >> 24), entry[4 * w + 1] = (u8)(colour >> 16);
        entry[4 * w + 2] = (u8)(colour >> 8), entry[4 * w + 3] = (u8)colour;
    }
    for (int i = 0; i < 3; i++) {
        // 1.0 gives 128, which would read as -128 in a signed byte, hence the cap at 127; -1.0
        // fits as -128.
        s32 b = (s32)(dir[i] * 128.0f);
        entry[8 + i] = (u8)(b > 127 ? 127 : b);
    }
}

}  // namespace

void math_lookAtMatrix(FloatMatrix* m, float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ,
                       float upX, float upY, float upZ) {
    float eye[3] = {eyeX, eyeY, eyeZ}, up[3] = {upX, upY, upZ};
    float look[3] = {atX - eyeX, atY - eyeY, atZ - eyeZ}, right[3], up2[3];
    lookat_scale(look, -1.0f);
    lookat_cross(up, look, right);
    lookat_scale(right, 1.0f);
    lookat_cross(look, right, up2);
    lookat_scale(up2, 1.0f);
    lookat_fill(m, eye, right, up2, look);
}

void math_lookAtMatrixFixed(FixedMatrix* m, float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ,
                            float upX, float upY, float upZ) {
    FloatMatrix f;
    math_lookAtMatrix(&f, eyeX, eyeY, eyeZ, atX, atY, atZ, upX, upY, upZ);
    mtx_toFixed(&f, m);
}

void math_lookAtReflect(FloatMatrix* m, u8* lookAt, const float* eye, const float* at, const float* up) {
    float look[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]}, right[3], up2[3];
    if (lookat_isZero(look)) look[0] = 0.0f, look[1] = 0.0f, look[2] = 1.0f;
    lookat_scale(look, -1.0f);
    lookat_cross(up, look, right);
    // An up that is zero or parallel to the view leaves no right axis. Looking straight down with
    // up (0, 1, 0) takes x here, and up2 becomes (0, 0, -1).
    if (lookat_isZero(right)) right[0] = 1.0f, right[1] = 0.0f, right[2] = 0.0f;
    lookat_scale(right, 1.0f);
    lookat_cross(look, right, up2);
    if (lookat_isZero(up2)) up2[0] = 0.0f, up2[1] = 1.0f, up2[2] = 0.0f;
    lookat_scale(up2, 1.0f);
    lookat_fill(m, eye, right, up2, look);
    // The entries write only their first 11 bytes, so the rest must be cleared here.
    for (int i = 0; i < 32; i++) lookAt[i] = 0;
    lookat_entry(lookAt, 0, right);
    lookat_entry(lookAt + 16, 0x00008000u, up2);
}

void math_lookAtReflectFixed(FixedMatrix* m, u8* lookAt, const float* eye, const float* at, const float* up) {
    FloatMatrix f;
    math_lookAtReflect(&f, lookAt, eye, at, up);
    mtx_toFixed(&f, m);
}
