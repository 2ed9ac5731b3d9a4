// Scalar helpers shared by the pixel references of the span tests: colour
// lanes of a pixel word, the divide by 255, the 16-bit texel widening, the
// texel index rule, the float-to-fixed conversions and the bilinear filter.
#pragma once

#include <cmath>
#include <cstdint>

#include "port.h"

struct Lanes {
    s32 v[4];  // blue, green, red, alpha
};

inline Lanes from_word(u32 w) {
    return {{(s32)(w & 255), (s32)(w >> 8 & 255), (s32)(w >> 16 & 255), (s32)(w >> 24)}};
}
inline u32 to_pixel(const Lanes& l) { return (u32)l.v[0] | (u32)l.v[1] << 8 | (u32)l.v[2] << 16 | 0xFF000000u; }
inline s32 d255(s32 x) { return (x + (x >> 8) + 1) >> 8; }
inline s32 widen5(s32 c) { return (c << 3) | (c >> 2); }
inline u32 widen16(u16 h) {
    return (u32)widen5(h >> 10 & 31) | (u32)widen5(h >> 5 & 31) << 8 | (u32)widen5(h & 31) << 16 |
           ((h & 0x8000) ? 0xFF000000u : 0);
}
inline s32 ref_wrap(s32 i, s32 size, s32 clamp, s32 mask) {
    if (clamp) return i < 0 ? 0 : (i >= size ? size - 1 : i);
    if (mask >= 0) return i & mask;
    s32 r = i % size;
    return r < 0 ? r + size : r;
}

// The saturating float-to-integer conversion: NaN gives 0.
inline s32 sat_trunc(float x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0f) return 0x7FFFFFFF;
    if (x <= -2147483648.0f) return INT32_MIN;
    return (s32)x;
}
// A texture position in 16.16, held to +-16000 texels first.
inline s32 fixed16(float x) {
    if (std::isnan(x)) return 0;
    x = x < -16000.0f ? -16000.0f : (x > 16000.0f ? 16000.0f : x);
    return (s32)(x * 65536.0f);
}
// The 16-bit depth of a 24-bit one, held to 0 .. 0xFFFF.
inline s32 z16_of(s32 z24) {
    s32 d = z24 >> 8;
    return d < 0 ? 0 : (d > 0xFFFF ? 0xFFFF : d);
}

struct RefTex {
    const void* texels;
    bool is16;
    s32 width, height, clamp_s, clamp_t, mask_s, mask_t;
};

inline u32 ref_word(const RefTex& t, s32 col, s32 row) {
    col = ref_wrap(col, t.width, t.clamp_s, t.mask_s);
    row = ref_wrap(row, t.height, t.clamp_t, t.mask_t);
    s32 i = row * t.width + col;
    return t.is16 ? widen16(((const u16*)t.texels)[i]) : ((const u32*)t.texels)[i];
}

// The four taps at 16.16 position (S, T) after the half-texel shift.
inline void ref_taps(const RefTex& t, s32 S, s32 T, u32 taps[4]) {
    s32 sp = (s32)((u32)S - 0x8000u), tp = (s32)((u32)T - 0x8000u);
    s32 c0 = sp >> 16, r0 = tp >> 16;
    taps[0] = ref_word(t, c0, r0);
    taps[1] = ref_word(t, c0 + 1, r0);
    taps[2] = ref_word(t, c0, r0 + 1);
    taps[3] = ref_word(t, c0 + 1, r0 + 1);
}

// The truncating filter: along s in each row, then along t.
inline Lanes ref_filter(const u32 taps[4], s32 S, s32 T) {
    s32 fs = (((s32)((u32)S - 0x8000u)) >> 8) & 255, ft = (((s32)((u32)T - 0x8000u)) >> 8) & 255;
    Lanes A = from_word(taps[0]), B = from_word(taps[1]), C = from_word(taps[2]), D = from_word(taps[3]);
    Lanes out;
    for (int i = 0; i < 4; i++) {
        s32 top = (A.v[i] * 256 + (B.v[i] - A.v[i]) * fs) >> 8;
        s32 bottom = (C.v[i] * 256 + (D.v[i] - C.v[i]) * fs) >> 8;
        out.v[i] = (top * 256 + (bottom - top) * ft) >> 8;
    }
    return out;
}

inline Lanes ref_bilinear(const RefTex& t, s32 S, s32 T) {
    u32 taps[4];
    ref_taps(t, S, T, taps);
    return ref_filter(taps, S, T);
}
