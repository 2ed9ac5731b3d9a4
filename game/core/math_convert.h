// Float-to-integer conversions of the game's maths: the ARM's conversion
// instruction followed by the fix-up that gives the N64's result out of
// range (0x7FFFFFFF for NaN and for values below the signed range).
#pragma once

#include <cstring>

#include "port.h"
#include "port_fpu.h"

static inline u32 math_floatBits(float f) {
    u32 bits;
    memcpy(&bits, &f, 4);
    return bits;
}

static inline float math_floatFromBits(u32 bits) {
    float f;
    memcpy(&f, &bits, 4);
    return f;
}

// Toward zero.
static inline s32 math_truncToInt(float f) {
    float r = f;
    asm("vcvt.s32.f32 %0, %0" : "+t"(r));
    return port_fpu_fix_s32_from_f32((s32)math_floatBits(r), math_floatBits(f));
}

// To the nearest integer, ties to even (the thread's rounding mode, which is
// never changed from round-to-nearest).
static inline s32 math_roundToInt(float f) {
    float r = f;
    asm("vcvtr.s32.f32 %0, %0" : "+t"(r));
    return port_fpu_fix_s32_from_f32((s32)math_floatBits(r), math_floatBits(f));
}
