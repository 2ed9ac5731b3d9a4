/*
 * Evaluates curves, moves values and angles toward a target by springs, and computes powers,
 * logarithms and exponentials in single precision. The functions keep no state between calls:
 * spring velocity lives with the caller, who passes it back in each step. math_powf multiplies or
 * divides for whole exponents and goes through math_logf and math_expf for the others. Both series
 * stop once a further term no longer changes the float sum.
 */
#include "game/core/math_interp.h"

#include "game/core/math_convert.h"
#include "game/core/math_trig.h"

namespace {

const float MATH_LN2 = 0.6931472f;
// Below this |x| the exponential is 1 (one step of float epsilon).
const float MATH_EXP_TINY = 1.1920929e-7f;
// Serves both as the test for +Inf in math_logf and as the result math_expf gives for very large
// input.
const float MATH_FLOAT_MAX = 3.4028235e38f;
// A float series converges in far fewer terms (the logarithm's t is below
// 1/3, the exponential's r below ln 2); the bound only guards the loop.
const s32 MATH_SERIES_TERMS = 64;

// Coefficients of b + k1 t + k2 t^2 + k3 t^3, the curve between the two middle samples.
struct CatmullRom {
    float b, k1, k2, k3;
};

// Evenly spaced samples give a straight line: 0, 1, 2, 3 yield b = 1, k1 = 1, k2 = 0 and k3 = 0,
// so t = 0.5 gives 1.5.
CatmullRom math_catmullRomTerms(const float* p, s32 index) {
    float a = p[index], b = p[index + 1], c = p[index + 2], d = p[index + 3];
    CatmullRom k;
    k.b = b;
    k.k1 = 0.5f * (c - a);
    k.k2 = a - 2.5f * b + 2.0f * c - 0.5f * d;
    k.k3 = -0.5f * a + 1.5f * b - 1.5f * c + 0.5f * d;
    return k;
}

}  // namespace

// ---- Curves ----

float math_catmullRom(const float* p, s32 index, float t) {
    CatmullRom k = math_catmullRomTerms(p, index);
    return k.b + t * (k.k1 + t * (k.k2 + t * k.k3));
}

// The slope is the derivative of the same cubic by t, so it is a change per sample interval, not
// per second.
float math_catmullRomSlope(const float* p, s32 index, float* slope, float t) {
    CatmullRom k = math_catmullRomTerms(p, index);
    *slope = k.k1 + t * (2.0f * k.k2 + 3.0f * t * k.k3);
    return k.b + t * (k.k1 + t * (k.k2 + t * k.k3));
}

// Each of these four weights is 1 at its own sample and 0 at the other three, so the curve passes
// through all the samples.
float math_lagrangeWeightM1(float x) { return (1.0f - x) * (x - 2.0f) * x * 0.16666667f; }
float math_lagrangeWeight0(float x) { return (x + 1.0f) * (x - 1.0f) * (x - 2.0f) / 2.0f; }
float math_lagrangeWeight1(float x) { return (2.0f - x) * (x + 1.0f) * x / 2.0f; }
float math_lagrangeWeight2(float x) { return (x + 1.0f) * (x - 1.0f) * x * 0.16666667f; }

// ---- Springs ----

void math_springStep(float* value, float* velocity, float target, float stiffness, float damping, float dt) {
    float v = *value;
    // Damping multiplies the whole bracket, so it scales the pull toward the target as well as the
    // drag.
    float acc = ((target - v) * stiffness - *velocity) * damping;
    *velocity += acc * dt;
    // The position moves with the velocity just updated, not the one passed in.
    float next = v + *velocity * dt;
    // True while the step stays on the side it came from. From 0 toward 10, a next of 12 fails, so
    // the value becomes 10 and the velocity 0.
    bool stays = (target - v < 0.0f) ? next > target : next <= target;
    if (stays) {
        *value = next;
    } else {
        *value = target;
        *velocity = 0.0f;
    }
}

void math_springAngleDegrees(float* angle, float* velocity, float target, float stiffness, float damping,
                             float dt) {
    float e = math_angleDiffDegrees(*angle, target);
    *velocity += (e * stiffness - *velocity) * damping * dt;
    float next = *angle + *velocity * dt;
    // With 10 degrees or more still to go, the step is taken without testing for a crossing.
    if (port_fabsf(e) >= 10.0f) {
        *angle = next;
    } else {
        // Zero counts as positive on both sides.
        bool before = e >= 0.0f;
        bool after = math_angleDiffDegrees(next, target) >= 0.0f;
        if (before == after) {
            *angle = next;
        } else {
            *angle = target;
            *velocity = 0.0f;
        }
    }
    math_wrapDegreesInPlace(angle);
}

// ---- Powers ----

float math_powf(float x, float y) {
    if (x != 0.0f && y == 0.0f) return 1.0f;
    // A zero base gives 0 for every exponent that gets this far, 0 and negative ones included.
    if (x == 0.0f) return 0.0f;
    s32 n = math_truncToInt(y);
    // Whole exponents avoid the logarithm, so negative bases work and keep their sign: -2 to the 3
    // is -8. For 2 to the -2, 1 is divided by 2 twice, giving 0.25.
    if ((float)n == y) {
        float r;
        if (n > 0) {
            r = x;
            for (s32 i = 1; i < n; i++) r *= x;
        } else {
            r = 1.0f;
            for (s32 i = 0; i < -n; i++) r /= x;
        }
        return r;
    }
    // A negative base with a fractional exponent has no real result and gives 0.
    if (x < 0.0f) return 0.0f;
    return math_expf(y * math_logf(x));
}

// Non-finite input answers at once (the range reduction would never end on
// +Inf, and NaN passes every comparison as false).
float math_logf(float x) {
    if (x != x) return x;
    if (x <= 0.0f) return 0.0f;
    if (x > MATH_FLOAT_MAX) return x;
    float sum = 0.0f;
    // Halving or doubling brings x into [1, 2) and books one ln 2 for each step: 8 is halved three
    // times to 1, so the sum is already 3 ln 2.
    while (x >= 2.0f) {
        x *= 0.5f;
        sum += MATH_LN2;
    }
    while (x < 1.0f) {
        x *= 2.0f;
        sum -= MATH_LN2;
    }
    // Adds 2 (t + t^3/3 + t^5/5 + ...), which equals ln x for this t.
    float t = (x - 1.0f) / (x + 1.0f);
    float t2 = t * t;
    float power = 2.0f * t;
    for (s32 k = 1; k < 2 * MATH_SERIES_TERMS; k += 2) {
        float next = sum + power / (float)k;
        if (next == sum) break;
        sum = next;
        power *= t2;
    }
    return sum;
}

float math_expf(float x) {
    float a = port_fabsf(x);
    if (a < MATH_EXP_TINY) return 1.0f;
    // Out of range (NaN included) the N64's conversion gives 0x7FFFFFFF.
    s32 n = math_truncToInt(a / MATH_LN2);
    // NaN ends here too: its n is 0x7FFFFFFF and x >= 0 is false, so it gives 0.
    if (n > 1024) return x >= 0.0f ? MATH_FLOAT_MAX : 0.0f;
    // For x = 2, n is 2 and r about 0.614; the series gives about 1.847, and two doublings make
    // 7.389. A negative x is computed as |x| and inverted at the end.
    float r = a - (float)n * MATH_LN2;
    float sum = 1.0f, term = 1.0f;
    for (s32 k = 1; k <= MATH_SERIES_TERMS; k++) {
        term *= r / (float)k;
        float next = sum + term;
        if (next == sum) break;
        sum = next;
    }
    for (s32 i = 0; i < n; i++) sum *= 2.0f;
    return x < 0.0f ? 1.0f / sum : sum;
}

// ---- Integers ----

s32 math_averageInt(s32 a, s32 b) { return (a + b) >> 1; }

void math_sortClamp(s32* lo, s32* hi, s32 a, s32 b) {
    if (*hi < *lo) {
        s32 t = *lo;
        *lo = *hi;
        *hi = t;
    }
    s32 min = a < b ? a : b;
    s32 max = a < b ? b : a;
    // Each end is held on one side only, so a range wholly outside the limits comes back with *lo
    // above *hi: 20..30 within 0..10 becomes 20 and 10.
    if (*lo < min) *lo = min;
    if (*hi > max) *hi = max;
}

// The limits a and b may come in either order.
s32 math_clampInt(s32* v, s32 a, s32 b) {
    s32 min = a < b ? a : b;
    s32 max = a < b ? b : a;
    if (*v < min) {
        *v = min;
        return 1;
    }
    if (*v > max) {
        *v = max;
        return 2;
    }
    return 0;
}

s32 math_wrapIntRange(s32 v, s32 max, s32 min) {
    while (v > max) v += min - max - 1;
    while (v < min) v += max - min + 1;
    // Both ends belong to the range, so a step is max - min + 1: within 0..9, 12 becomes 2 and -1
    // becomes 9. max must not be below min, or the loops may not end.
    return v;
}
