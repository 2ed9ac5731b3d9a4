// The row walker of the float-edge triangle record: per row it finds the run
// of covered pixels from the three edge functions, evaluates the interpolants
// at the run's first pixel and hands the run to the triangle's span pipeline.
#pragma once

#include <arm_neon.h>

#include "gfx/soft/soft_setup.h"
#include "gfx/soft/soft_span_support.h"
#include "port.h"

// Draws rows [first_row, end_row) of the triangle and returns the number of
// pixels handed to the span function (0 for an empty range). Triangles of the
// lean and lean-alpha pipelines are passed on whole to their fused row loops.
s32 gfx_soft_walk_rows(const SoftTriangle* tri, s32 first_row, s32 end_row);

// The fused row loops: rows [first_row, end_row) of a triangle of the
// general, the lean or the lean-alpha pipeline, with the same pixels, depth,
// coverage, edge records and result as the row walk calling the pipeline per
// span. The pipeline's loop is chosen and its constants read once per call.
s32 gfx_soft_draw_batch_general(const SoftTriangle* tri, s32 first_row, s32 end_row);
s32 gfx_soft_draw_batch_lean(const SoftTriangle* tri, s32 first_row, s32 end_row);
s32 gfx_soft_draw_batch_lean_alpha(const SoftTriangle* tri, s32 first_row, s32 end_row);

// Quotients are held at this value from above before they are rounded.
constexpr float GFX_WALK_QUOTIENT_LIMIT = 1000000.0f;
// Widening of both computed run ends before rounding.
constexpr float GFX_WALK_EPSILON = 0.00001f;

// Sets the n coverage bytes of a run to 1: eight at a time, then the rest
// by four, two and one (the runs of small triangles are a few pixels long,
// too short for a call).
static inline void gfx_soft_fill_coverage(u8* bytes, s32 n) {
    const uint8x8_t ones = vdup_n_u8(1);
    for (; n >= 8; n -= 8, bytes += 8) vst1_u8(bytes, ones);
    const u32 word = 0x01010101u;
    if (n & 4) {
        __builtin_memcpy(bytes, &word, 4);
        bytes += 4;
    }
    if (n & 2) {
        __builtin_memcpy(bytes, &word, 2);
        bytes += 2;
    }
    if (n & 1) *bytes = 1;
}

// The row walk that the walker and the fused row loops share: for each row
// the run of covered pixels, its coverage bytes and the start values at its
// first pixel, handed to span(colour, depth, n, start, shade, w) with start
// = s/w, t/w, 1/w, z and shade = blue, green, red, alpha. Returns the pixels
// handed over.
template <class Span>
static inline s32 gfx_soft_walk_rows_with(const SoftTriangle* tri, s32 first_row, s32 end_row,
                                          const Span& span) {
    // The edges in locals: the span code's stores (coverage bytes among
    // them) could alias the record and would force a reload on every row.
    struct Edge {
        float c, b, y0, step;
        s32 mode;
    };
    const Edge edges[3] = {
        {tri->edge0[0], tri->edge0[1], tri->edge0[2], tri->edge_step[0], tri->fill_mode[0]},
        {tri->edge1[0], tri->edge1[1], tri->edge1[2], tri->edge_step[1], tri->fill_mode[1]},
        {tri->edge2[0], tri->edge2[1], tri->edge2[2], tri->edge_step[2], tri->fill_mode[2]}};
    const float sign = tri->sign;
    const s32 x_min = tri->x_min;
    const s32 x_end = tri->x_end;
    const s32 stride = tri->stride;
    const float32x4_t step = {tri->edge_step[0], tri->edge_step[1], tri->edge_step[2], 0.0f};
    u8* const coverage = tri->coverage;
    u32* const colour_image = tri->colour;
    u16* const depth_image = tri->depth;
    const bool flat = tri->flat != 0;
    const bool perspective = tri->perspective != 0;
    s32 drawn = 0;

    for (s32 y = first_row; y < end_row; y++) {
        const float yc = (float)y + 0.5f;
        float m[3];

        // Bound the run by the left and right edges; an edge that does not
        // move along a row and is negative skips it. The bounds are a
        // maximum and a minimum, so the order of the edges does not matter.
        s32 x0 = x_min, x1 = x_end;
        bool skip = false;
#pragma GCC unroll 3
        for (int i = 0; i < 3; i++) {
            const Edge& k = edges[i];
            m[i] = sign * (k.c - (yc - k.y0) * k.b);
            if (k.mode == 0) {
                if (m[i] < 0.0f) {
                    float r = -m[i] / k.step - GFX_WALK_EPSILON;
                    if (r > GFX_WALK_QUOTIENT_LIMIT) r = GFX_WALK_QUOTIENT_LIMIT;
                    const s32 s = x_min + gfx_soft_ceil_to_int(r);
                    if (s > x0) x0 = s;
                }
            } else if (k.mode == 1) {
                float r = -m[i] / k.step + GFX_WALK_EPSILON;
                if (r > GFX_WALK_QUOTIENT_LIMIT) r = GFX_WALK_QUOTIENT_LIMIT;
                const s32 e = x_min + gfx_soft_floor(r) + 1;
                if (e < x1) x1 = e;
            } else if (m[i] < 0.0f) {
                skip = true;
            }
        }
        if (skip || x0 >= x1) continue;

        // First pixel of the run whose three edge values are all >= 0. The
        // three values step together in the vector unit, whose results are
        // never denormal; for such a value v >= 0 holds exactly when its bits
        // are at most those of +infinity (no NaN, no sign) or are those of
        // -0, which the integer lanes test at once. Lane 3 stays +0.
        const float32x4_t mv = {m[0], m[1], m[2], 0.0f};
        const uint32x4_t infinity = vdupq_n_u32(0x7F800000u);
        const uint32x4_t minus_zero = vdupq_n_u32(0x80000000u);
        float32x4_t e = vdupq_n_f32(0.0f);
        s32 x = x0;
        for (; x < x1; x++) {
            e = vmlaq_n_f32(mv, step, (float)(x - x_min));
            const uint32x4_t bits = vreinterpretq_u32_f32(e);
            const uint32x4_t inside = vorrq_u32(vcleq_u32(bits, infinity), vceqq_u32(bits, minus_zero));
            const uint32x2_t both = vand_u32(vget_low_u32(inside), vget_high_u32(inside));
            if (vget_lane_u64(vreinterpret_u64_u32(both), 0) == ~0ull) break;
        }
        if (x >= x1) continue;
        const s32 n = x1 - x;
        const s32 index = y * stride + x;
        if (coverage != nullptr) gfx_soft_fill_coverage(coverage + index, n);

        // Interpolants at the first pixel: each coefficient vector times its
        // edge value, taken as a lane of e (multiply, then add).
        const float32x2_t e01 = vget_low_f32(e), e2x = vget_high_f32(e);
        float32x4_t colour;
        if (flat) {
            colour = vld1q_f32(tri->flat_colour);
        } else {
            colour = vmulq_lane_f32(vld1q_f32(tri->colour_k0), e01, 0);
            colour = vmlaq_lane_f32(colour, vld1q_f32(tri->colour_k1), e01, 1);
            colour = vmlaq_lane_f32(colour, vld1q_f32(tri->colour_k2), e2x, 0);
        }
        float32x4_t tex = vmulq_lane_f32(vld1q_f32(tri->tex_k0), e01, 0);
        tex = vmlaq_lane_f32(tex, vld1q_f32(tri->tex_k1), e01, 1);
        tex = vmlaq_lane_f32(tex, vld1q_f32(tri->tex_k2), e2x, 0);
        const float q = vgetq_lane_f32(tex, 2);
        const float w = (perspective && q > 1e-12f) ? 1.0f / q : 0.0f;

        drawn += n;
        span(colour_image + index, depth_image + index, n, tex, colour, w);
    }
    return drawn;
}
