// Small routines of the rasteriser's inner loops: float to integer
// conversions, the 16-bit texel widening, divisions by 255 and the guard of
// the fixed-point depth start near w = 0. The pipelines, walkers and special
// rasterisers rely on these results bit for bit.
#pragma once

#include <arm_neon.h>

#include "port.h"

// Fixed-point depth: 1.0 is this value, so bits 8-23 hold the 16-bit depth.
#define GFX_SOFT_DEPTH_ONE 16776960

// Truncation towards zero as the vector unit's conversion gives it:
// saturated to the 32-bit range, 0 for NaN (and for a denormal, which
// truncates to 0 anyway). Inline: the row walkers round twice per row.
static inline s32 gfx_soft_trunc(float x) { return vget_lane_s32(vcvt_s32_f32(vdup_n_f32(x)), 0); }

// x rounded towards minus infinity (truncation corrected by one); NaN gives 0.
static inline s32 gfx_soft_floor(float x) {
    const s32 t = gfx_soft_trunc(x);
    // A saturated truncation lies on the range's end, where no correction fits.
    if ((float)t > x && t != (s32)0x80000000) return t - 1;
    return t;
}

// x rounded towards plus infinity (truncation corrected by one); NaN gives 0.
static inline s32 gfx_soft_ceil_to_int(float x) {
    const s32 t = gfx_soft_trunc(x);
    if ((float)t < x && t != 0x7FFFFFFF) return t + 1;
    return t;
}

// The 0xAARRGGBB colour of the 16-bit arena texel row[index], widened through
// the two expansion tables (built by the renderer's init).
u32 gfx_soft_texel16_to_rgba(const u16* row, int index);

// (x + (x >> 8) + 1) >> 8, arithmetic shifts: x / 255 rounded down for
// 0 <= x <= 65534.
static inline s32 gfx_soft_div255(s32 x) { return (x + (x >> 8) + 1) >> 8; }

// The same per 16-bit lane, wrapping modulo 65536: x / 255 rounded down for
// lanes up to 65279.
static inline uint16x4_t gfx_soft_div255x4(uint16x4_t x) {
    uint16x4_t sum = vadd_u16(vadd_u16(x, vshr_n_u16(x, 8)), vdup_n_u16(1));
    return vshr_n_u16(sum, 8);
}

// The ZUL_NEARW switch (on unless its value begins with '0'), read by
// gfx_soft_read_nearw, which the renderer's init calls; on until then (-1).
// It is read once, before any draw, so the two drawing threads only ever
// read it (inline: the pipelines look at it once a triangle).
extern s32 gfx_soft_nearw;
static inline int gfx_soft_nearw_enabled() { return gfx_soft_nearw != 0; }
void gfx_soft_read_nearw();

// 1 when v lies outside [-1, 2] and ZUL_NEARW is on; the switch is looked at
// only for such values. NaN gives 0.
int gfx_soft_is_outside_wrap_range(float v);

// Fixed-point start of a depth run of n pixels whose float value at pixel i is
// x + i * dx and whose fixed step is k, for a start outside [-1, 2]: stepping
// by k reaches the clamped value of the first pixel that lies inside.
s32 gfx_soft_clamp_step(int n, s32 k, float x, float dx);
