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
// lean, lean-alpha, lean-z and lean sky pipelines are passed on whole to their
// fused row loops.
s32 gfx_soft_walk_rows(const SoftTriangle* tri, s32 first_row, s32 end_row);

// The fused row loop below that walks the rows of a triangle of this span
// pipeline itself; null for a pipeline that takes its spans one by one.
SoftRowsFunction gfx_soft_own_row_loop(SpanFunction span_fn);

// The fused row loops: rows [first_row, end_row) of a triangle of the
// general, the lean, the lean-alpha, the lean-z or the lean sky pipeline,
// with the same pixels, depth, coverage, edge records and result as the row
// walk calling the pipeline per span. The pipeline's loop is chosen and its
// constants read once per call.
s32 gfx_soft_draw_batch_general(const SoftTriangle* tri, s32 first_row, s32 end_row);
s32 gfx_soft_draw_batch_lean(const SoftTriangle* tri, s32 first_row, s32 end_row);
s32 gfx_soft_draw_batch_lean_alpha(const SoftTriangle* tri, s32 first_row, s32 end_row);
s32 gfx_soft_draw_batch_lean_z(const SoftTriangle* tri, s32 first_row, s32 end_row);
s32 gfx_soft_draw_batch_lean_sky(const SoftTriangle* tri, s32 first_row, s32 end_row);

// Quotients are held at this value from above before they are rounded.
constexpr float GFX_WALK_QUOTIENT_LIMIT = 1000000.0f;
// Widening of both computed run ends before rounding.
constexpr float GFX_WALK_EPSILON = 0.00001f;

// Sets the n > 0 coverage bytes of a run to 1: eight at a time and the last
// group overlapping the one before (the runs of small triangles are a few
// pixels long, too short for a call).
static inline void gfx_soft_fill_coverage(u8* bytes, s32 n) {
    const u32 word = 0x01010101u;
    if (n >= 8) {
        const uint8x8_t ones = vdup_n_u8(1);
        u8* const last = bytes + n - 8;
        for (; bytes < last; bytes += 8) vst1_u8(bytes, ones);
        vst1_u8(last, ones);
    } else if (n >= 4) {
        __builtin_memcpy(bytes, &word, 4);
        __builtin_memcpy(bytes + n - 4, &word, 4);
    } else {
        // The first, middle and last byte: all of one, two or three.
        bytes[0] = 1;
        bytes[n >> 1] = 1;
        bytes[n - 1] = 1;
    }
}

// The start of one row's run, found by the row walk's first pass.
struct GfxRowRun {
    float32x4_t start;   // s/w, t/w, 1/w, z at the first pixel
    float32x4_t shade;   // blue, green, red, alpha at the first pixel
    s32 index;           // y * stride + x of the first pixel
    s32 n;               // pixels
    float w;             // 1/q at the first pixel, 0 when affine
};

// Rows per pass of the row walk: the runs of this many rows are found before
// any is drawn, so the edge walk keeps its constants in registers.
constexpr s32 GFX_WALK_ROWS_PER_PASS = 32;

// The runs of a pass as the row walk finds them, and three zero entries
// after them for readers that take four at a time: for each run the three
// edge values at its first pixel with its pixels (an s32) in lane 3, and
// the index y * stride + x of its first pixel.
struct GfxRowFound {
    float32x4_t e[GFX_WALK_ROWS_PER_PASS + 3];
    s32 index[GFX_WALK_ROWS_PER_PASS + 3];
    s32 pixels;   // the runs' pixels together
};

// The pixels of found run i.
static inline s32 gfx_soft_found_n(const GfxRowFound& rows, s32 i) {
    s32 n;
    __builtin_memcpy(&n, (const char*)&rows.e[i] + 12, 4);
    return n;
}

// The edges' per-row constants, one edge per lane (lane 3: 0, so that its
// value is always 0); c and b times the triangle's sign (exactly: it is +1
// or -1), so that the row value sign * (c - (yc - y0) * b) is c - (yc - y0) * b
// of these. Each bound is counted upward: a left edge's first
// column is the ceiling of its quotient, a right edge's end is 1 less the
// ceiling of its quotient negated, so that one rounding serves both.
struct GfxRowEdges {
    float32x4_t c, b, y0;
    float32x4_t step;        // per-pixel change of each signed edge value
    uint32x4_t left;         // step > 0: the edge bounds the run's start
    uint32x4_t right;        // step < 0: the edge bounds the run's end
    int32x4_t no_end;        // 1 - width: the ceiling that bounds no end
    float divisor[4];        // -|step|: value / -step, negated on right edges
    s32 x_min;               // the reference column
};

// The edges but their divisors, which are returned (for a walk that keeps
// them in registers).
static inline float32x4_t gfx_soft_row_edges_lanes(GfxRowEdges& k, const SoftTriangle* tri) {
    // c, b, y0 of the three edges are consecutive: one de-interleaving load,
    // whose lane 3 of c is the triangle's sign.
    const float32x4x3_t cby = vld3q_f32(tri->edge0);
    const uint32x4_t lanes = {~0u, ~0u, ~0u, 0u};
    // The sign in lanes 0-2 and 0 in lane 3, so that lane 3 of c and b is 0
    // (+-0: lane 3's value is +-0, inside, and bounds nothing).
    const float32x4_t sign = vreinterpretq_f32_u32(
        vandq_u32(vreinterpretq_u32_f32(vdupq_lane_f32(vget_high_f32(cby.val[0]), 1)), lanes));
    k.c = vmulq_f32(cby.val[0], sign);
    k.b = vmulq_f32(cby.val[1], sign);
    k.y0 = vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(cby.val[2]), lanes));
    const uint32x4_t step = vandq_u32(vreinterpretq_u32_f32(vld1q_f32(tri->edge_step)), lanes);
    k.step = vreinterpretq_f32_u32(step);
    // The fill modes from the steps' bits as the set-up takes them: a step
    // above +0 bounds the start (its bits above 0 as a signed integer), one
    // below -0 the end (above -0's bits as an unsigned one); +-0 neither.
    const uint32x4_t sign_bit = vdupq_n_u32(0x80000000u);
    k.left = vcgtq_s32(vreinterpretq_s32_u32(step), vdupq_n_s32(0));
    k.right = vcgtq_u32(step, sign_bit);
    k.no_end = vdupq_n_s32(1 - (tri->x_end - tri->x_min));
    k.x_min = tri->x_min;
    // -|step| as the step with its sign bit set (GCC takes a vector negation
    // lane by lane through the scalar unit).
    return vreinterpretq_f32_u32(vorrq_u32(step, sign_bit));
}

static inline void gfx_soft_row_edges(GfxRowEdges& k, const SoftTriangle* tri) {
    vst1q_f32(k.divisor, gfx_soft_row_edges_lanes(k, tri));
}

// a > b in every lane by the vector unit's compare (GCC's own form of it
// goes lane by lane through the scalar unit).
static inline uint32x4_t gfx_soft_above(float32x4_t a, float32x4_t b) {
    uint32x4_t r;
    asm("vcgt.f32 %q0, %q1, %q2" : "=w"(r) : "w"(a), "w"(b));
    return r;
}

// The run of the row whose centre is yc (y + 0.5 in every lane): its first
// and end column counted from the reference column x_min, or false when the
// row has no covered pixel; m receives the three signed edge values at the
// reference column, x0f the first column as a float (lane 0). Each bound is the quotient of an edge value by its
// step, widened by the epsilon, held at the quotient limit from above and
// rounded up (left bounds) or down (right bounds), the end one past it.
// Negated (exactly: the divisor's sign and the epsilon's), a right bound is
// rounded up as a left one, and 1 less that ceiling is its end. Both kinds
// are also held at the limit from below: a start held so stays below 0, an
// end held so empties the row, as they would unheld. Counting from x_min
// changes no bound: setup's box has 0 <= x_min < x_end, and no bound leaves
// [-limit, limit + 1]. Counted so, the run starts at 0 or later, and every
// end at or below 0 empties it. The ceiling is the truncation, plus one
// where it lies below the value; NaN (which the vector unit gives as a
// positive NaN) truncates to 0 and is never above it, as the scalar rounding
// takes it: a start of 0, an end of 1.
// With `divisor` the divisors come from its lanes, else from the edges.
static inline bool gfx_soft_row_bounds(const GfxRowEdges& k, float32x4_t yc, float32x4_t& m,
                                       float32x2_t& x0f, s32& x0, s32& x1,
                                       const float32x4_t* divisor) {
    // The quotients by the scalar divider, each written to its lane (lane 3
    // keeps any value: it bounds neither end). The lanes are named single
    // registers, so the values and quotients sit in q0 and q1 (divisors in
    // lanes in q2). The values: the product rounded, then subtracted, as the
    // vector unit's multiply-subtract does it (a row value of 0 may come out
    // as +0 where the sign applied last gives -0: both are inside and weigh
    // nothing).
    register float32x4_t values asm("q0") = vsubq_f32(k.c, vmulq_f32(vsubq_f32(yc, k.y0), k.b));
    register float32x4_t q asm("q1");
    if (divisor != nullptr) {
        register float32x4_t lanes asm("q2") = *divisor;
        asm("vdiv.f32 s4, s0, s8\n\t"
            "vdiv.f32 s5, s1, s9\n\t"
            "vdiv.f32 s6, s2, s10"
            : "=&w"(q)
            : "w"(values), "w"(lanes));
    } else {
        asm("vdiv.f32 s4, s0, %2\n\t"
            "vdiv.f32 s5, s1, %3\n\t"
            "vdiv.f32 s6, s2, %4"
            : "=&w"(q)
            : "w"(values), "t"(k.divisor[0]), "t"(k.divisor[1]), "t"(k.divisor[2]));
    }
    m = values;
    const float32x4_t r = vminq_f32(vaddq_f32(q, vdupq_n_f32(-GFX_WALK_EPSILON)),
                                    vdupq_n_f32(GFX_WALK_QUOTIENT_LIMIT));
    const int32x4_t t = vcvtq_s32_f32(r);
    // Up where r lies above t, which converts back exactly (|t| <= 2^31, and
    // below 2^24 a whole r's own value); NaN compares false.
    const uint32x4_t above = gfx_soft_above(r, vcvtq_f32_s32(t));
    const int32x4_t up = vsubq_s32(t, vreinterpretq_s32_u32(above));
    // The largest start (at least 0) and the largest right ceiling (at
    // least that of the box's end) side by side.
    const int32x4_t starts = vandq_s32(vreinterpretq_s32_u32(k.left), up);
    const int32x4_t ends = vbslq_s32(k.right, up, k.no_end);
    const int32x2_t both =
        vpmax_s32(vpmax_s32(vget_low_s32(starts), vget_high_s32(starts)),
                  vpmax_s32(vget_low_s32(ends), vget_high_s32(ends)));
    // Both lanes to core registers in one move (GCC takes a 64-bit lane
    // through the stack).
    s32 end_ceiling;
    asm("vmov %0, %1, %P2" : "=r"(x0), "=r"(end_ceiling) : "w"(both));
    x0f = vcvt_f32_s32(both);
    x1 = (s32)(1u - (u32)end_ceiling);
    return x0 < x1;
}

// The edge values at column x_min + x (xf: x as a float in lane 0): m plus
// step times x, the product rounded before the add as the vector unit's
// multiply-add does it.
static inline float32x4_t gfx_soft_row_values(const GfxRowEdges& k, float32x4_t m,
                                              float32x2_t xf) {
    return vaddq_f32(m, vmulq_lane_f32(k.step, xf, 0));
}
static inline float32x4_t gfx_soft_row_values(const GfxRowEdges& k, float32x4_t m, s32 x) {
    return gfx_soft_row_values(k, m, vcvt_f32_s32(vdup_n_s32(x)));
}

// All three edge values >= 0 (-0 too, NaN not), by the vector unit's
// compare with 0 (GCC's own form goes lane by lane through the scalar
// unit); lane 3 is 0.
static inline bool gfx_soft_row_inside(float32x4_t e) {
    uint32x4_t in;
    asm("vcge.f32 %q0, %q1, #0" : "=w"(in) : "w"(e));
    const uint32x2_t all = vand_u32(vget_low_u32(in), vget_high_u32(in));
    // Both lanes to core registers in one move (GCC takes a 64-bit lane
    // through the stack).
    u32 a, b;
    asm("vmov %0, %1, %P2" : "=r"(a), "=r"(b) : "w"(all));
    return (a & b) == ~0u;
}

// A triangle's row walk: its edges, interpolant coefficients and targets,
// in locals (the span code's stores, coverage bytes among them, could alias
// the record and would force reloads).
struct GfxRowWalk {
    GfxRowEdges edges;
    // The three coefficient vectors of the texture and depth interpolants,
    // and of the shade, each interleaved lane by lane (k0[0], k1[0], k2[0],
    // k0[1], ...), so that one de-interleaving load gives back all three.
    float tex_k[12];
    float colour_k[12];
    u8* coverage;
    u32* colour;
    u16* depth;
    s32 stride;
    bool flat;
    bool perspective;
};

// The walk's values but its edges (for walks that take the edges straight
// from the triangle).
// The walk's texture and shade coefficients, interleaved.
static inline void gfx_soft_row_walk_coefficients(GfxRowWalk& w, const SoftTriangle* tri) {
    vst3q_f32(w.tex_k, (float32x4x3_t){{vld1q_f32(tri->tex_k0), vld1q_f32(tri->tex_k1),
                                        vld1q_f32(tri->tex_k2)}});
    if (tri->flat) {
        // The shade is the flat colour at every pixel, held in the first vector.
        const float32x4_t zero = vdupq_n_f32(0.0f);
        vst3q_f32(w.colour_k, (float32x4x3_t){{vld1q_f32(tri->flat_colour), zero, zero}});
    } else {
        vst3q_f32(w.colour_k, (float32x4x3_t){{vld1q_f32(tri->colour_k0),
                                               vld1q_f32(tri->colour_k1),
                                               vld1q_f32(tri->colour_k2)}});
    }
}

static inline void gfx_soft_row_walk_values(GfxRowWalk& w, const SoftTriangle* tri) {
    gfx_soft_row_walk_coefficients(w, tri);
    w.flat = tri->flat != 0;
    w.coverage = tri->coverage;
    w.colour = tri->colour;
    w.depth = tri->depth;
    w.stride = tri->stride;
    w.perspective = tri->perspective != 0;
}

static inline void gfx_soft_row_walk(GfxRowWalk& w, const SoftTriangle* tri) {
    gfx_soft_row_edges(w.edges, tri);
    gfx_soft_row_walk_values(w, tri);
}

// The interpolants at a run's first pixel from its edge values e: each
// coefficient vector times its edge value, taken as a lane of e (multiply,
// then add).
static inline void gfx_soft_row_start(const GfxRowWalk& w, float32x4_t e, float32x4_t& start,
                                      float32x4_t& shade) {
    const float32x2_t e01 = vget_low_f32(e), e2x = vget_high_f32(e);
    if (w.flat) {
        shade = vld3q_f32(w.colour_k).val[0];
    } else {
        const float32x4x3_t k = vld3q_f32(w.colour_k);
        float32x4_t colour = vmulq_lane_f32(k.val[0], e01, 0);
        colour = vmlaq_lane_f32(colour, k.val[1], e01, 1);
        shade = vmlaq_lane_f32(colour, k.val[2], e2x, 0);
    }
    const float32x4x3_t k = vld3q_f32(w.tex_k);
    float32x4_t tex = vmulq_lane_f32(k.val[0], e01, 0);
    tex = vmlaq_lane_f32(tex, k.val[1], e01, 1);
    start = vmlaq_lane_f32(tex, k.val[2], e2x, 0);
}

// The runs of rows [y, pass_end): for each row with covered pixels its
// coverage bytes are set and row(index, n, e) is called with the index of
// its first pixel (y * stride + x), its pixels and the three edge values
// there.
template <class Row>
__attribute__((always_inline)) static inline void gfx_soft_row_pass(const GfxRowEdges& edges,
                                                                   u8* coverage, s32 stride, s32 y,
                                                                   s32 pass_end, Row&& row,
                                                                   const float32x4_t* divisor = nullptr) {
    // The row's centre, stepped exactly (small integers plus a half).
    float32x4_t yc = vaddq_f32(vcvtq_f32_s32(vdupq_n_s32(y)), vdupq_n_f32(0.5f));
    // With the divisors in registers the step is held in one too (GCC would
    // rebuild it every row).
    float32x4_t one = vdupq_n_f32(1.0f);
    if (divisor != nullptr) asm("" : "+w"(one));
    for (; y < pass_end; y++, yc = vaddq_f32(yc, one)) {
        float32x4_t m;
        float32x2_t x0f;
        s32 x0, x1;
        if (!gfx_soft_row_bounds(edges, yc, m, x0f, x0, x1, divisor)) continue;

        // First pixel of the run whose three edge values are all >= 0.
        s32 x = x0;
        float32x4_t e = gfx_soft_row_values(edges, m, x0f);
        while (!gfx_soft_row_inside(e)) {
            if (++x >= x1) break;
            e = gfx_soft_row_values(edges, m, x);
        }
        if (x >= x1) continue;
        const s32 n = x1 - x;
        const s32 index = y * stride + edges.x_min + x;
        if (coverage != nullptr) gfx_soft_fill_coverage(coverage + index, n);
        row(index, n, e);
    }
}

// The runs of rows [y, pass_end) as gfx_soft_row_pass finds them (coverage
// bytes set), written to rows, followed by three zero entries, and counted;
// returns the runs found. The edges, coverage and stride from the triangle.
s32 gfx_soft_row_find(const SoftTriangle* tri, s32 y, s32 pass_end, GfxRowFound& rows);
// The same with the walk's edges, coverage and stride.
s32 gfx_soft_row_find(const GfxRowWalk& w, s32 y, s32 pass_end, GfxRowFound& rows);

// The end of the pass that starts at row y.
static inline s32 gfx_soft_pass_end(s32 y, s32 end_row) {
    return end_row - y > GFX_WALK_ROWS_PER_PASS ? y + GFX_WALK_ROWS_PER_PASS : end_row;
}

// The row walk that the walker and the fused row loops share: for each row
// the run of covered pixels, its coverage bytes and the start values at its
// first pixel, handed to span(colour, depth, n, start, shade, w) with start
// = s/w, t/w, 1/w, z and shade = blue, green, red, alpha. Returns the pixels
// handed over. The rows go in passes: first the runs of up to
// GFX_WALK_ROWS_PER_PASS rows, then their spans, so neither half keeps the
// other's values across calls.
template <class Span>
static inline s32 gfx_soft_walk_rows_with(const SoftTriangle* tri, s32 first_row, s32 end_row,
                                          const Span& span) {
    GfxRowWalk walk;
    gfx_soft_row_walk(walk, tri);
    GfxRowRun runs[GFX_WALK_ROWS_PER_PASS];
    s32 drawn = 0;
    for (s32 y = first_row; y < end_row; y += GFX_WALK_ROWS_PER_PASS) {
        s32 count = 0;
        gfx_soft_row_pass(walk.edges, walk.coverage, walk.stride, y, gfx_soft_pass_end(y, end_row),
                          [&](s32 index, s32 n, float32x4_t e) {
                              float32x4_t start, shade;
                              gfx_soft_row_start(walk, e, start, shade);
                              const float q = vgetq_lane_f32(start, 2);
                              const float w = (walk.perspective && q > 1e-12f) ? 1.0f / q : 0.0f;
                              runs[count++] = {start, shade, index, n, w};
                          });
        for (s32 i = 0; i < count; i++) {
            const GfxRowRun& run = runs[i];
            drawn += run.n;
            span(walk.colour + run.index, walk.depth + run.index, run.n, run.start, run.shade,
                 run.w);
        }
    }
    return drawn;
}
