// Float to integer conversions, 16-bit texel widening and the depth start
// guard of the span code.
#include "gfx/soft/soft_span_support.h"

#include "gfx/soft/soft_backend.h"

// gfx_soft_trunc for a double: truncation towards zero, saturated to the
// 32-bit range, 0 for NaN.
static inline s32 trunc_saturate(double x) {
    if (x != x) return 0;
    if (x >= 2147483648.0) return 0x7FFFFFFF;
    if (x < -2147483648.0) return (s32)0x80000000;
    return (s32)x;
}

u32 gfx_soft_texel16_to_rgba(const u16* row, int index) {
    u16 v = row[index];
    return gfx_soft_texel16_high[v >> 8] | gfx_soft_texel16_low[v & 0xFF];
}

s32 gfx_soft_nearw = -1;

void gfx_soft_read_nearw() {
    const char* s = port_getenv("ZUL_NEARW");
    gfx_soft_nearw = (s != nullptr && s[0] == '0') ? 0 : 1;
}

int gfx_soft_is_outside_wrap_range(float v) {
    if (v < -1.0f || v > 2.0f) return gfx_soft_nearw_enabled();
    return 0;
}

s32 gfx_soft_clamp_step(int n, s32 k, float x, float dx) {
    if (x != x) return 0;
    if (x >= -1.0f && x <= 2.0f) return gfx_soft_trunc(x * (float)GFX_SOFT_DEPTH_ONE);
    float f;
    if (x < -1.0f && dx > 0.0f)
        f = (-1.0f - x) / dx;  // pixels until the value rises to -1
    else if (x > 2.0f && dx < 0.0f)
        f = -(x - 2.0f) / dx;  // pixels until it falls to 2
    else
        return x < -1.0f ? -GFX_SOFT_DEPTH_ONE : 2 * GFX_SOFT_DEPTH_ONE;
    // The first pixel inside the range, at most the run's last.
    s32 m = n - 1;
    if ((float)m > f) m = gfx_soft_ceil_to_int(f);
    double g = (double)x + (double)m * (double)dx;
    if (g < -1.0) g = -1.0;
    if (g > 2.0) g = 2.0;
    u32 start = (u32)trunc_saturate(g * (double)GFX_SOFT_DEPTH_ONE);
    return (s32)(start - (u32)k * (u32)m);
}
