#pragma GCC optimize("fp-contract=off")

// Vectors and quaternions.
#include "game/core/math_vec.h"

#include "game/core/math_trig.h"
#include "port_fpu.h"

// ---- Vectors ----

void vec_add(const Vec3f* a, const Vec3f* b, Vec3f* out) {
    out->x = a->x + b->x;
    out->y = a->y + b->y;
    out->z = a->z + b->z;
}

void vec_subtract(const Vec3f* a, const Vec3f* b, Vec3f* out) {
    out->x = a->x - b->x;
    out->y = a->y - b->y;
    out->z = a->z - b->z;
}

// b - a.
void vec_difference(const Vec3f* a, const Vec3f* b, Vec3f* out) {
    out->x = b->x - a->x;
    out->y = b->y - a->y;
    out->z = b->z - a->z;
}

void vec_scale(const Vec3f* v, Vec3f* out, float s) {
    out->x = v->x * s;
    out->y = v->y * s;
    out->z = v->z * s;
}

float vec_dot(const Vec3f* a, const Vec3f* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

float vec_dotProduct(const Vec3f* a, const Vec3f* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

void vec_cross(const Vec3f* a, const Vec3f* b, Vec3f* out) {
    // Kept in locals until all three are known, since out may be a or b.
    float x = a->y * b->z - a->z * b->y;
    float y = a->z * b->x - a->x * b->z;
    float z = a->x * b->y - a->y * b->x;
    out->x = x;
    out->y = y;
    out->z = z;
}

void vec_crossProduct(const Vec3f* a, const Vec3f* b, Vec3f* out) { vec_cross(a, b, out); }

float vec_length(const Vec3f* v) { return port_sqrtf(v->x * v->x + v->y * v->y + v->z * v->z); }

float vec_magnitude(const Vec3f* v) { return port_sqrtf(v->x * v->x + v->y * v->y + v->z * v->z); }

// 0, with dst untouched, for a zero vector.
s32 vec_normalize(const Vec3f* src, Vec3f* dst, float* lenOut, float* invOut) {
    float sq = src->x * src->x + src->y * src->y + src->z * src->z;
    // Also true when the squares underflow, as with components near 1e-23; lenOut and invOut then
    // stay unwritten too.
    if (sq == 0.0f) return 0;
    float len = port_sqrtf(sq);
    float inv = 1.0f / len;
    if (lenOut != nullptr) *lenOut = len;
    if (invOut != nullptr) *invOut = inv;
    dst->x = src->x * inv;
    dst->y = src->y * inv;
    dst->z = src->z * inv;
    return 1;
}

// A zero vector stays zero.
void vec_normalizeCopy(const Vec3f* src, Vec3f* dst) {
    float len = vec_length(src);
    if (len == 0.0f) {
        *dst = *src;
        return;
    }
    dst->x = src->x / len;
    dst->y = src->y / len;
    dst->z = src->z / len;
}

void vec_directionTo(const Vec3f* a, const Vec3f* b, Vec3f* out) {
    Vec3f d;
    vec_difference(a, b, &d);
    vec_normalizeCopy(&d, out);
}

void vec_normalizeInPlace3(float* x, float* y, float* z) {
    float inv = 1.0f / port_sqrtf(*x * *x + *y * *y + *z * *z);
    *x *= inv;
    *y *= inv;
    *z *= inv;
}

// e2 = e1 × v, written out as the game does it.
static inline void vec_crossInto(const Vec3f* e, const Vec3f* v, Vec3f* out) {
    // Stored directly, so out must be neither e nor v; vec_perpendicularBasis passes a separate t.
    out->x = e->y * v->z - e->z * v->y;
    out->y = e->z * v->x - e->x * v->z;
    out->z = e->x * v->y - e->y * v->x;
}

// Two unit vectors perpendicular to v and to each other; 0 for the zero
// vector.
s32 vec_perpendicularBasis(const Vec3f* v, Vec3f* e1, Vec3f* e2) {
    s32 zeros = (v->x == 0.0f) + (v->y == 0.0f) + (v->z == 0.0f);
    if (zeros == 3) return 0;
    if (zeros == 2) {
        if (v->x != 0.0f) {
            *e1 = {0.0f, 1.0f, 0.0f};
            *e2 = {0.0f, 0.0f, 1.0f};
        } else if (v->y != 0.0f) {
            *e1 = {1.0f, 0.0f, 0.0f};
            *e2 = {0.0f, 0.0f, 1.0f};
        } else {
            *e1 = {1.0f, 0.0f, 0.0f};
            *e2 = {0.0f, 1.0f, 0.0f};
        }
        return 1;
    }
    // The seed need not be perpendicular to v: the two cross products make
    // the result so.
    float vc[3] = {v->x, v->y, v->z};
    float seed[3];
    // At most one component is zero here, so if z is zero then y can be divided by.
    s32 b = v->z != 0.0f ? 2 : 1;
    s32 c = v->z != 0.0f ? 1 : 2;
    seed[0] = 1.0f;
    seed[c] = 1.0f;
    // For v = (1, 2, 4) the seed is (1, 1, -1 - 2/4) = (1, 1, -1.5).
    seed[b] = -vc[0] - vc[c] / vc[b];
    *e1 = {seed[0], seed[1], seed[2]};
    Vec3f t;
    vec_crossInto(e1, v, &t);
    *e2 = t;
    vec_crossInto(e2, v, &t);
    *e1 = t;
    // Each product carries the length of v, so the lengths are set to 1 only now.
    vec_normalize(e1, e1, nullptr, nullptr);
    vec_normalize(e2, e2, nullptr, nullptr);
    return 1;
}

// Negates as unsigned, so that -2147483648 gives 2147483648 without signed overflow.
static inline u32 math_absInt(s32 v) { return v < 0 ? 0u - (u32)v : (u32)v; }

// max + min/4 + 11·mid/32 of the absolute values.
s32 math_approxLength3i(s32 x, s32 y, s32 z) {
    u32 a = math_absInt(x), b = math_absInt(y), c = math_absInt(z), t;
    // Three swaps leave a >= b >= c: (3, -4, 12) becomes 12, 4, 3 and gives 12 + 0 + 44/32 = 13.
    if (a < b) t = a, a = b, b = t;
    if (a < c) t = a, a = c, c = t;
    if (b < c) t = b, b = c, c = t;
    return (s32)(a + c / 4 + 11 * b / 32);
}

s32 math_approxDistance2i(s32 x1, s32 z1, s32 x2, s32 z2) {
    s32 dx = x2 - x1, dz = z2 - z1;
    if (dx < 0) dx = -dx;
    if (dz < 0) dz = -dz;
    // The sum less half the smaller is the larger plus half the smaller: offsets 3 and 4 give 7 -
    // 1 = 6.
    s32 least = dx < dz ? dx : dz;
    return dx + dz - (least >> 1);
}

// ---- Quaternions ----

static inline float quat_dot(const Quaternion* a, const Quaternion* b) {
    return a->w * b->w + a->x * b->x + a->y * b->y + a->z * b->z;
}

// b and -b are the same rotation; flipping b when the dot product is negative makes a blend take
// the shorter way.
void quat_alignSign(const Quaternion* a, Quaternion* b) {
    if (quat_dot(a, b) < 0.0f) {
        b->w = -b->w;
        b->x = -b->x;
        b->y = -b->y;
        b->z = -b->z;
    }
}

void quat_fromMatrix(const FloatMatrix* m, Quaternion* q) {
    const float(*e)[4] = m->m;
    float t = e[0][0] + e[1][1] + e[2][2] + 1.0f;
    // For a rotation t is 4w², so s is 2w; the identity gives t = 4, s = 2, w = 1. A small t would
    // make the division inaccurate.
    if (t > 0.01f) {
        float s = port_sqrtf(t);
        float f = 0.5f / s;
        q->w = s / 2.0f;
        q->x = (e[1][2] - e[2][1]) * f;
        q->y = (e[2][0] - e[0][2]) * f;
        q->z = (e[0][1] - e[1][0]) * f;
        return;
    }
    // Starts from the largest diagonal element instead, which keeps the root away from zero: a
    // half turn about x has diagonal 1, -1, -1 and gives s = 2, x = 1.
    static const s32 next[3] = {1, 2, 0};
    s32 i = 0;
    if (e[1][1] > e[0][0]) i = 1;
    if (e[2][2] > e[i][i]) i = 2;
    s32 j = next[i], k = next[j];
    float s = port_sqrtf(e[i][i] - e[j][j] - e[k][k] + 1.0f);
    float f = 0.5f / s;
    float v[3];
    v[i] = s / 2.0f;
    q->w = (e[j][k] - e[k][j]) * f;
    v[j] = (e[i][j] + e[j][i]) * f;
    v[k] = (e[i][k] + e[k][i]) * f;
    q->x = v[0];
    q->y = v[1];
    q->z = v[2];
}

// No renormalisation; near-parallel and near-opposite pairs blend linearly.
void quat_slerp(const Quaternion* a, const Quaternion* b, Quaternion* out, float t) {
    float k = quat_dot(a, b);
    float ka, kb;
    // sin(theta) is near zero at both ends, so the division below is avoided; -t blends towards
    // -b, the same rotation as b.
    if (k < -0.99999f) {
        ka = 1.0f - t;
        kb = -t;
    } else if (k <= 0.99999f) {
        float theta = math_acos(k);
        float s = math_sinf(theta);
        ka = math_sinf((1.0f - t) * theta) / s;
        kb = math_sinf(t * theta) / s;
    } else {
        ka = 1.0f - t;
        kb = t;
    }
    float w = a->w * ka + b->w * kb;
    float x = a->x * ka + b->x * kb;
    float y = a->y * ka + b->y * kb;
    float z = a->z * ka + b->z * kb;
    out->w = w;
    out->x = x;
    out->y = y;
    out->z = z;
}
