// The N64's numeric results on the ARM.
//
// The N64's processor answers a float-to-integer conversion that is out of
// range or not a number with 0x7FFFFFFF (its "invalid" result), where the
// ARM saturates to 0x80000000 or gives 0. The game's logic was tuned on the
// N64, so every float-to-integer conversion in the game's code is the ARM's
// own conversion followed by one of the fix-ups below, which takes that
// result and the input's raw bits and returns what the N64 would have given.
// Results in range come back unchanged.
//
// The fix-ups decide from the bits alone: a few integer compares, no memory,
// no floating-point state touched. They are inline so that a conversion
// costs no call.
#pragma once

#include "port.h"

enum : u32 {
    PORT_FPU_INVALID = 0x7FFFFFFFu,   // the N64's answer to an invalid conversion
    PORT_FPU_SATURATED = 0x80000000u, // the ARM's answer below the signed range
};

// A float is NaN when its exponent is all ones and its fraction is not zero.
inline bool port_fpu_f32_is_nan(u32 bits) { return (bits << 1) > 0xFF000000u; }

// A double, given as its two halves (low first), the same.
inline bool port_fpu_f64_is_nan(u32 lo, u32 hi) { return ((hi << 1) | (lo != 0 ? 1u : 0u)) > 0xFFE00000u; }

// Float to signed, with the lower bound -2^(31-q) given as the float's bits
// shifted left by one ((158 - q) << 24). The ARM saturates below the bound
// to 0x80000000 and gives 0 for NaN; only the bound itself truly converts to
// 0x80000000. Positive overflow already gives 0x7FFFFFFF on both machines.
inline s32 port_fpu_fix_s32_from_f32_bound(s32 result, u32 bits, u32 bound_shifted) {
    if (port_fpu_f32_is_nan(bits)) return (s32)PORT_FPU_INVALID;
    if ((u32)result == PORT_FPU_SATURATED && (bits << 1) != bound_shifted) return (s32)PORT_FPU_INVALID;
    return result;
}

// Float to signed 32-bit (truncating).
inline s32 port_fpu_fix_s32_from_f32(s32 result, u32 bits) {
    return port_fpu_fix_s32_from_f32_bound(result, bits, 158u << 24);
}

// Float to signed fixed point with q fraction bits (the value x 2^q,
// truncated), q = 1 to 32.
#define PORT_FPU_FIX_Q(q)                                                 \
    inline s32 port_fpu_fix_s32_from_f32_q##q(s32 result, u32 bits) {     \
        return port_fpu_fix_s32_from_f32_bound(result, bits, (158u - (q)) << 24); \
    }
PORT_FPU_FIX_Q(1) PORT_FPU_FIX_Q(2) PORT_FPU_FIX_Q(3) PORT_FPU_FIX_Q(4)
PORT_FPU_FIX_Q(5) PORT_FPU_FIX_Q(6) PORT_FPU_FIX_Q(7) PORT_FPU_FIX_Q(8)
PORT_FPU_FIX_Q(9) PORT_FPU_FIX_Q(10) PORT_FPU_FIX_Q(11) PORT_FPU_FIX_Q(12)
PORT_FPU_FIX_Q(13) PORT_FPU_FIX_Q(14) PORT_FPU_FIX_Q(15) PORT_FPU_FIX_Q(16)
PORT_FPU_FIX_Q(17) PORT_FPU_FIX_Q(18) PORT_FPU_FIX_Q(19) PORT_FPU_FIX_Q(20)
PORT_FPU_FIX_Q(21) PORT_FPU_FIX_Q(22) PORT_FPU_FIX_Q(23) PORT_FPU_FIX_Q(24)
PORT_FPU_FIX_Q(25) PORT_FPU_FIX_Q(26) PORT_FPU_FIX_Q(27) PORT_FPU_FIX_Q(28)
PORT_FPU_FIX_Q(29) PORT_FPU_FIX_Q(30) PORT_FPU_FIX_Q(31) PORT_FPU_FIX_Q(32)
#undef PORT_FPU_FIX_Q

// Float to unsigned 32-bit. From 2^31 up (+infinity and +NaN included):
// 0x7FFFFFFF; from -1.0 down to -2^31: 0xFFFFFFFF; below -2^31 (-infinity
// and -NaN included): 0x7FFFFFFF; (-1.0, 2^31): the ARM's result.
inline u32 port_fpu_fix_u32_from_f32(u32 result, u32 bits) {
    if ((s32)bits >= 0) return bits >= 0x4F000000u ? PORT_FPU_INVALID : result;
    u32 magnitude = bits & 0x7FFFFFFFu;
    if (magnitude > 0x4F000000u) return PORT_FPU_INVALID;
    if (magnitude >= 0x3F800000u) return 0xFFFFFFFFu;
    return result;
}

// Double to signed 32-bit. NaN (the ARM gives 0) and a saturated result for
// anything but -2^31 itself (high word 0xC1E00000, low word 0): 0x7FFFFFFF.
inline s32 port_fpu_fix_s32_from_f64(s32 result, u32 lo, u32 hi) {
    if (port_fpu_f64_is_nan(lo, hi)) return (s32)PORT_FPU_INVALID;
    if ((u32)result == PORT_FPU_SATURATED && !(hi == 0xC1E00000u && lo == 0)) return (s32)PORT_FPU_INVALID;
    return result;
}

// Double to unsigned 32-bit. NaN and from 2^31 up: 0x7FFFFFFF; from -1.0
// down to -2^31 - 0.5 (high word 0xC1E00000, low word 0x00100000):
// 0xFFFFFFFF; more negative: 0x7FFFFFFF; (-1.0, 2^31): the ARM's result.
inline u32 port_fpu_fix_u32_from_f64(u32 result, u32 lo, u32 hi) {
    if (port_fpu_f64_is_nan(lo, hi)) return PORT_FPU_INVALID;
    if ((s32)hi >= 0) return hi >= 0x41E00000u ? PORT_FPU_INVALID : result;
    u32 magnitude = hi & 0x7FFFFFFFu;
    if (magnitude > 0x41E00000u || (magnitude == 0x41E00000u && lo > 0x00100000u)) return PORT_FPU_INVALID;
    if (magnitude >= 0x3FF00000u) return 0xFFFFFFFFu;
    return result;
}

// Unsigned 32-bit (with n fraction bits) to float. The N64 compiler's
// sequence converts an input with bit 31 set as a signed value and adds 2^32
// in single precision (two roundings, where the ARM rounds once), then
// divides by 2^n by taking n from the exponent. Inputs below 2^31 keep the
// ARM's result. n is the conversion's fraction-bit count, 0 to 32.
inline float port_fpu_fix_f32_from_u32(float result, u32 input, u32 n) {
    if ((s32)input >= 0) return result;
    float value = (float)(s32)input + 4294967296.0f;
    u32 bits;
    __builtin_memcpy(&bits, &value, 4);
    bits -= n << 23;
    __builtin_memcpy(&value, &bits, 4);
    return value;
}

// The out-of-line square roots (IEEE; a negative argument gives NaN) and
// absolute values (the sign bit cleared, NaN included) that the game calls.
float port_sqrtf(float x);
double port_sqrt(double x);
float port_fabsf(float x);
double port_fabs(double x);
