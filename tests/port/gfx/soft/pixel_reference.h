// Scalar helpers shared by the pixel references of the span tests: colour
// lanes of a pixel word, the divide by 255, the 16-bit texel widening and
// the texel index rule.
#pragma once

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
