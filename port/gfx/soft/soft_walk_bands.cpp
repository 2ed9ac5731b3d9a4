// Band walker of the fixed-point triangle record and its inline pixel code.
//
// The inline pixel code works in pieces of at most 16 pixels: texture
// coordinates, depth and colour are recomputed from the float interpolants at
// each piece's start and stepped inside the piece as fixed-point integers
// (texture coordinates 16.16 texels, depth with 1.0 = 0xFFFF00, colours 16.16
// byte values).
#include "gfx/soft/soft_walk_bands.h"

#include <cstring>
#include <type_traits>

#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_pipe_general.h"
#include "gfx/soft/soft_pipe_lean.h"
#include "gfx/soft/soft_pipe_lean_frame.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_worker.h"

static const float BAND_QUOTIENT_LIMIT = 1000000.0f;
static const float BAND_EPSILON = 0.00001f;
static const s32 BAND_PIECE = 16;
static constexpr bool BAND_RUN_ENDS = true;

static inline s32 band_clamp(s32 v, s32 lo, s32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// A texel coordinate brought into [0, size) by the axis's rule.
static inline s32 band_address(s32 k, s32 size, s32 clamp, s32 mask) {
    if (clamp) return band_clamp(k, 0, size - 1);
    if (mask >= 0) return k & mask;
    s32 r = k % size;
    return r < 0 ? r + size : r;
}

static inline u32 band_texel(const void* texels, u8 texels16, s32 index) {
    if (texels16) return gfx_soft_texel16_to_rgba((const u16*)texels, index);
    return ((const u32*)texels)[index];
}

// Per byte lane: (a * (256 - f) + b * f) >> 8.
static inline u32 band_mix(u32 a, u32 b, s32 f) {
    u32 out = 0;
    for (int k = 0; k < 32; k += 8) {
        const s32 ca = (s32)((a >> k) & 255), cb = (s32)((b >> k) & 255);
        out |= (u32)(((ca * (256 - f) + cb * f) >> 8) & 255) << k;
    }
    return out;
}

// Bilinear sample at 16.16 (u, v), the half-texel shift included; each
// coordinate is addressed by `address` per axis.
struct BandAxis {
    s32 size;
    s32 clamp;
    s32 mask;
};

static inline u32 band_bilinear(const void* texels, u8 texels16, s32 pitch, s32 u, s32 v,
                                const BandAxis& as, const BandAxis& at) {
    const s32 u1 = u - 32768, v1 = v - 32768;
    const s32 s = u1 >> 16, t = v1 >> 16;
    const s32 fu = (u1 >> 8) & 255, fv = (v1 >> 8) & 255;
    const s32 s0 = band_address(s, as.size, as.clamp, as.mask);
    const s32 s1 = band_address(s + 1, as.size, as.clamp, as.mask);
    const s32 t0 = band_address(t, at.size, at.clamp, at.mask);
    const s32 t1 = band_address(t + 1, at.size, at.clamp, at.mask);
    const u32 top = band_mix(band_texel(texels, texels16, t0 * pitch + s0),
                             band_texel(texels, texels16, t0 * pitch + s1), fu);
    const u32 bottom = band_mix(band_texel(texels, texels16, t1 * pitch + s0),
                                band_texel(texels, texels16, t1 * pitch + s1), fu);
    return band_mix(top, bottom, fv);
}

u32 gfx_soft_filter_texel_row(const void* texels, u8 texels16, s32 row_base, s32 centre, s32 width,
                              s32 size, s32 clamp, s32 mask, u8 alpha_weighted) {
    s32 x = centre - width / 2;
    const s32 end = x + width;
    u32 total_l = 0, total_la = 0, sum_b = 0, sum_g = 0, sum_r = 0;
    while (x < end) {
        const s32 i = x >> 16;
        s32 next = (s32)((u32)(i + 1) << 16);
        if (next > end) next = end;
        const u32 l = (u32)(next - x) >> 8;
        const u32 texel = band_texel(texels, texels16, row_base + band_address(i, size, clamp, mask));
        const u32 a = texel >> 24;
        const u32 weight = alpha_weighted ? l * a : l * 255;
        total_l += l;
        total_la += l * a;
        sum_b += weight * (texel & 255);
        sum_g += weight * ((texel >> 8) & 255);
        sum_r += weight * ((texel >> 16) & 255);
        x = next;
    }
    if (total_l == 0) return 0;
    const u32 d = alpha_weighted ? total_la : total_l * 255;
    if (d == 0) return 0;
    const u32 alpha = total_la / total_l;
    return (alpha << 24) | ((sum_r / d) << 16) | ((sum_g / d) << 8) | (sum_b / d);
}

u32 gfx_soft_color_modulate(u32 a, u32 b, const u16* factors) {
    u32 out = 0;
    for (int k = 0; k < 24; k += 8) {
        const u32 p = ((a >> k) & 255) * ((b >> k) & 255) + 128;
        out |= ((p + (p >> 8)) >> 8) << k;
    }
    const u32 w = factors[3];
    const u32 alpha = ((a >> 24) * (256 - w) + (b >> 24) * w + 128) >> 8;
    return out | (alpha << 24);
}

static inline u32 band_div255(u32 x) { return (x + (x >> 8) + 1) >> 8; }

void gfx_soft_sample_row_scaled(u32* colour, u16* depth, s32 count, const void* texels,
                                const s32* shade, const s32* shade_step, const u16* constant,
                                u8 texels16, s32 pitch, s32 s, s32 s_step, s32 t, s32 t_step,
                                s32 alpha_mode, u8 blend, s32 alpha_threshold,
                                u8 skip_backdrop_test, s32 backdrop) {
    u32 lane[4] = {(u32)shade[0], (u32)shade[1], (u32)shade[2], (u32)shade[3]};
    for (s32 i = 0; i < count; i++) {
        const u32 texel = band_texel(texels, texels16, (t >> 16) * pitch + (s >> 16));
        u32 c[4], g[4];
        for (int k = 0; k < 4; k++) {
            const s32 part = (s32)lane[k] >> 16;
            const u32 sat = (u32)band_clamp(part, 0, 65535);
            c[k] = sat > 255 ? 255 : sat;
            const u32 tk = (texel >> (8 * k)) & 255;
            const u32 e = constant[k];
            const u32 up = c[k] > e ? c[k] - e : 0;
            const u32 down = e > c[k] ? e - c[k] : 0;
            g[k] = (e + band_div255((up * tk) & 0xFFFF) - band_div255((down * tk) & 0xFFFF)) & 0xFFFF;
        }
        bool write = true;
        if (blend) {
            const u32 ta = texel >> 24;
            const u32 h = alpha_mode == 2 ? c[3]
                          : alpha_mode == 1 ? ta
                                            : (ta * c[3] + 1 + ((ta * c[3]) >> 8)) >> 8;
            if ((s32)h < alpha_threshold) {
                write = false;
            } else if (h <= 254) {
                const bool untouched = !skip_backdrop_test && depth[i] == 0xFFFF &&
                                       (colour[i] & 0xFFFFFF) == (u32)backdrop;
                if (!untouched) {
                    const u32 stored = colour[i];
                    for (int k = 0; k < 3; k++) {
                        const u32 x = h * (g[k] & 255) + (255 - h) * ((stored >> (8 * k)) & 255);
                        g[k] = band_div255(x);
                    }
                }
            }
        }
        if (write)
            colour[i] = 0xFF000000u | ((g[2] & 255) << 16) | ((g[1] & 255) << 8) | (g[0] & 255);
        for (int k = 0; k < 4; k++) lane[k] += (u32)shade_step[k];
        s += s_step;
        t += t_step;
    }
}

// The span pipeline of a record's SpanSetup, by its kind bytes.
static SpanFunction band_pipeline(const SpanSetup* s) {
    if (s->lean) return &gfx_soft_span_lean;
    switch (s->lean_kind) {
    case 1: return &gfx_soft_span_lean_alpha;
    case 2: return &gfx_soft_span_lean_sky;
    case 3: return &gfx_soft_span_lean_lerp;
    case 4: return &gfx_soft_span_lean_z;
    case 5: return &gfx_soft_span_lean_lerp_z;
    default: return &gfx_soft_span_general;
    }
}

// Exact fill rule: the centre of column px on the row whose centre is yc lies
// inside edge e, or on it when the edge is a top or left edge.
static inline bool band_edge_inside(const SoftFillEdge* e, s32 px, float yc) {
    const float across = (yc - e->start_y) * e->dx;
    const float v = e->direction * (((float)px + 0.5f - e->start_x) * e->dy - across);
    return v > 0.0f || (v == 0.0f && e->top_left);
}

static inline bool band_inside(const SoftFixedTriangle* tri, s32 px, float yc) {
    return band_edge_inside(&tri->fill_edges[0], px, yc) &&
           band_edge_inside(&tri->fill_edges[1], px, yc) &&
           band_edge_inside(&tri->fill_edges[2], px, yc);
}

static inline bool band_switch_on(s32 word) { return word > 0; }

// The float interpolants of a run in lanes while its pieces are drawn.
struct BandLanes {
    float32x4_t zq;       // z, q, s * q, t * q
    float32x4_t colour;   // alpha, blue, green, red
    float32x2_t w;        // 1 / q in both lanes
};

// n bytes of the coverage map set to 1, eight at a time; a short rest (and
// a run of 4 to 16 bytes) by stores that overlap.
__attribute__((always_inline)) static inline void band_mark(u8* c, s32 n) {
    const uint8x8_t ones = vdup_n_u8(1);
    if (n >= 8) {
        for (; n > 16; n -= 8, c += 8) vst1_u8(c, ones);
        vst1_u8(c, ones);
        vst1_u8(c + n - 8, ones);
    } else if (n >= 4) {
        const u32 word = 0x01010101u;
        memcpy(c, &word, 4);
        memcpy(c + n - 4, &word, 4);
    } else {
        c[0] = 1;
        if (n > 1) c[1] = 1;
        if (n > 2) c[2] = 1;
    }
}

// One edge's limits on a row's run: with row value m and x step g, the
// columns from x_min where the edge's value is not below 0 narrow [x0, x1).
// Returns true when the edge leaves the row empty.
__attribute__((always_inline)) static inline bool band_edge_bounds(float m, float g, s32 x_min, s32* x0, s32* x1) {
    if (g > 0.0f) {
        if (m < 0.0f) {
            float r = -m / g - BAND_EPSILON;
            if (r > BAND_QUOTIENT_LIMIT) r = BAND_QUOTIENT_LIMIT;
            const s32 s = x_min + gfx_soft_ceil_to_int(r);
            if (s > *x0) *x0 = s;
        }
    } else if (g < 0.0f) {
        float r = -m / g + BAND_EPSILON;
        if (r > BAND_QUOTIENT_LIMIT) r = BAND_QUOTIENT_LIMIT;
        const s32 end = x_min + gfx_soft_floor(r) + 1;
        if (end < *x1) *x1 = end;
    } else if (m < 0.0f) {
        return true;
    }
    return false;
}

// band_edge_bounds of the three edges at once, for triangles none of whose
// x steps is 0 or NaN (an edge then only ever moves the start or the end).
// Lanes are the three edges; the fourth lane moves neither bound.
struct BandBounds {
    float32x4_t eps;         // the quotient's margin: -eps for a start, +eps for an end
    uint32x4_t rising;       // g > 0
    uint32x4_t falling;      // g < 0
    int32x4_t no_end;        // the run's end offset where no edge moves it
};

// The x steps of the first three lanes are neither 0 nor NaN (the fourth is
// 0), so their signs are those of their bits.
static inline BandBounds band_bounds(float32x4_t g, s32 width) {
    const int32x4_t bits = vreinterpretq_s32_f32(g);
    const uint32x4_t falling = vcltq_s32(bits, vdupq_n_s32(0));
    return {vbslq_f32(falling, vdupq_n_f32(BAND_EPSILON), vdupq_n_f32(-BAND_EPSILON)),
            vcgtq_s32(bits, vdupq_n_s32(0)), falling, vdupq_n_s32(width)};
}

// The run's start and end as offsets from x_min, from the row values m
// (the fourth lane 0): lane 0 the start, lane 1 the end negated (the row is
// empty where their sum is not below 0). The quotients are the scalar
// unit's. A rising edge moves the start where m < 0: there m lies at or
// below -0 by its bits and not on a NaN (-0 takes a quotient of 0, which
// moves nothing). Its quotient is then not negative, so the lower limit of
// -1e6 the ends take changes no start; r - eps lies above -1, so the
// truncation is one too low where the value is positive and not whole. An
// end's truncation is one too high where the value is negative and not
// whole; an end below -1e6 is taken as -1e6 + 1, which empties the row as
// well. The comparisons go by the values' bits, exact for every value the
// vector unit would take as 0. r holds the quotients m / -g (the fourth
// lane any value: it moves neither bound), given here as band_edge_limited
// gives them.
// The quotients with their margin, limited to [-1e6, 1e6].
__attribute__((always_inline)) static inline float32x4_t band_edge_limited(float32x4_t eps,
                                                                          float32x4_t r) {
    const float32x4_t limit = vdupq_n_f32(BAND_QUOTIENT_LIMIT);
    return vmaxq_f32(vminq_f32(vaddq_f32(r, eps), limit), vnegq_f32(limit));
}

// x: the quotients band_edge_limited gives.
__attribute__((always_inline)) static inline int32x2_t band_edge_bounds_lanes(const BandBounds& b,
                                                                             float32x4_t m,
                                                                             float32x4_t x) {
    const int32x4_t t = vcvtq_s32_f32(x);
    const int32x4_t xb = vreinterpretq_s32_f32(x);
    const int32x4_t back = vreinterpretq_s32_f32(vcvtq_f32_s32(t));
    const uint32x4_t negative =
        vcleq_s32(vreinterpretq_s32_f32(m), vdupq_n_s32((s32)0xFF800000u));
    const int32x4_t s = vandq_s32(vsubq_s32(t, vreinterpretq_s32_u32(vcltq_s32(back, xb))),
                                  vreinterpretq_s32_u32(vandq_u32(b.rising, negative)));
    // t + below + 1 as t - ~below, ~below being "not below 0 or whole".
    const uint32x4_t not_below = vornq_u32(vceqq_s32(back, xb), vcltq_s32(xb, vdupq_n_s32(0)));
    const int32x4_t e =
        vbslq_s32(b.falling, vsubq_s32(t, vreinterpretq_s32_u32(not_below)), b.no_end);
    const int32x2_t start = vpmax_s32(vget_low_s32(s), vget_high_s32(s));
    const int32x2_t end = vpmin_s32(vget_low_s32(e), vget_high_s32(e));
    return vpmax_s32(start, vneg_s32(end));
}

// The farthest of the len (1..16) stored depths at dp.
__attribute__((always_inline)) static inline s32 band_depth_max(const u16* dp, s32 len) {
    uint16x4_t m;
    if (len >= 8) {
        const uint16x8_t m8 = vmaxq_u16(vld1q_u16(dp), vld1q_u16(dp + len - 8));
        m = vmax_u16(vget_low_u16(m8), vget_high_u16(m8));
    } else if (len >= 4) {
        m = vmax_u16(vld1_u16(dp), vld1_u16(dp + len - 4));
    } else {
        s32 most = dp[0];
        for (s32 i = 1; i < len; i++) most = dp[i] > most ? dp[i] : most;
        return most;
    }
    m = vpmax_u16(m, m);
    m = vpmax_u16(m, m);
    return vget_lane_u16(m, 0);
}

// Lane 1 of v as a float the scalar unit reads in place: copied to both
// lanes of a doubleword that has single registers (the compiler would move
// it through a core register).
__attribute__((always_inline)) static inline float band_lane1(float32x4_t v) {
    float32x2_t d;
    asm("vdup.32 %P0, %e1[1]" : "=x"(d) : "w"(v));
    return vget_lane_f32(d, 0);
}

// The vertex values of the interpolants by lanes: per vertex z, q, s * q,
// t * q and alpha, blue, green, red.
struct BandVertexLanes {
    float32x4_t zq[3];
    float32x4_t colour[3];
};

// Four per-vertex arrays a, b, c, d (each read as four floats, the fourth
// being whatever follows it in the record) transposed into each vertex's
// lanes {a, b, c, d}.
static inline void band_transpose3(const float* a, const float* b, const float* c, const float* d,
                                   float32x4_t* out) {
    const float32x4x2_t ab = vtrnq_f32(vld1q_f32(a), vld1q_f32(b));
    const float32x4x2_t cd = vtrnq_f32(vld1q_f32(c), vld1q_f32(d));
    out[0] = vcombine_f32(vget_low_f32(ab.val[0]), vget_low_f32(cd.val[0]));
    out[1] = vcombine_f32(vget_low_f32(ab.val[1]), vget_low_f32(cd.val[1]));
    out[2] = vcombine_f32(vget_high_f32(ab.val[0]), vget_high_f32(cd.val[0]));
}

// Each array is followed by more floats of the record.
static_assert(offsetof(SoftFixedTriangle, vert_tq) + 4 * sizeof(float) <= offsetof(SoftFixedTriangle, inv_area));
static_assert(offsetof(SoftFixedTriangle, vert_red) + 4 * sizeof(float) <= offsetof(SoftFixedTriangle, inv_area));
static_assert(offsetof(SoftFixedTriangle, vert_green) + 4 * sizeof(float) <= offsetof(SoftFixedTriangle, inv_area));

static_assert(offsetof(SoftFixedTriangle, edge1) == offsetof(SoftFixedTriangle, edge0) + 12);
static_assert(offsetof(SoftFixedTriangle, edge2) == offsetof(SoftFixedTriangle, edge0) + 24);
static_assert(offsetof(SoftFixedTriangle, edge0) + 12 * sizeof(float) <= offsetof(SoftFixedTriangle, weight_dx));
static_assert(offsetof(SoftFixedTriangle, weight_dx) + 4 * sizeof(float) <= offsetof(SoftFixedTriangle, colour_dx_fixed));

static inline BandVertexLanes band_vertex_lanes(const SoftFixedTriangle* tri) {
    BandVertexLanes k;
    band_transpose3(tri->vert_z, tri->vert_q, tri->vert_sq, tri->vert_tq, k.zq);
    band_transpose3(tri->vert_alpha, tri->vert_blue, tri->vert_green, tri->vert_red, k.colour);
    return k;
}

// A row's covered run: its first pixel's index, its length and the
// interpolants at its first pixel.
struct BandRun {
    BandLanes f;
    s32 index;
    s32 n;
};

// A run's interpolants at its first pixel, whose weights are l0, l1 (in
// l01) and l2 (l22's first lane): (l0 * v0 + l1 * v1) + l2 * v2, four
// attributes a lane.
__attribute__((always_inline)) static inline void band_run_start(const BandVertexLanes& k,
                                                                 float32x2_t l01, float32x2_t l22,
                                                                 bool flat, bool perspective,
                                                                 BandLanes* f) {
    // The vector unit's multiply-accumulate rounds the product before the
    // sum: it gives the separate product and sum.
    f->zq = vmlaq_lane_f32(vmlaq_lane_f32(vmulq_lane_f32(k.zq[0], l01, 0), k.zq[1], l01, 1),
                           k.zq[2], l22, 0);
    f->colour = flat ? k.colour[0]
                     : vmlaq_lane_f32(vmlaq_lane_f32(vmulq_lane_f32(k.colour[0], l01, 0),
                                                     k.colour[1], l01, 1),
                                      k.colour[2], l22, 0);
    if (perspective) {
        const float q = band_lane1(f->zq);
        f->w = vdup_n_f32(q > 1e-12f ? 1.0f / q : 0.0f);
    } else {
        f->w = vdup_n_f32(0.0f);
    }
}

// Rows a pass of the row walk finds runs for before they are drawn.
static const s32 BAND_BATCH = 64;

// The exact fill rule on a row's run [*x0, *x1) found by the edge bounds:
// the run widened by a column on either side where the rule takes it, then
// narrowed to the columns it covers. Returns false when none is left.
__attribute__((always_inline)) static inline bool band_fill_rule_run(const SoftFixedTriangle* tri,
                                                                     float yc, s32* x0, s32* x1) {
    s32 start = *x0;
    s32 x1e = *x1 < tri->x_end ? *x1 + 1 : *x1;
    if (start > tri->x_min && band_inside(tri, start - 1, yc)) {
        start = start - 1;
    } else {
        while (start < x1e && !band_inside(tri, start, yc)) start++;
        if (start >= x1e) return false;
    }
    while (x1e > start && !band_inside(tri, x1e - 1, yc)) x1e--;
    if (x1e <= start) return false;
    *x0 = start;
    *x1 = x1e;
    return true;
}

// A found run kept: its first pixel's index and length, the coverage
// (tri's, read once by the caller) marked and the next row's targets under
// it prefetched.
__attribute__((always_inline)) static inline void band_keep_run(const SoftFixedTriangle* tri,
                                                                u8* coverage, BandRun* r, s32 y,
                                                                s32 x0, s32 n, s32 pitch,
                                                                bool prefetch, s32 end_row) {
    const s32 index = y * pitch + x0;
    r->index = index;
    r->n = n;
    if (coverage != nullptr) band_mark(coverage + index, n);
    if (prefetch && y + 1 < end_row) {
        const u8* c = (const u8*)(tri->colour + index + pitch);
        const u8* dz = (const u8*)(tri->depth + index + pitch);
        for (s32 b = 0; b < n * 4; b += 64) __builtin_prefetch(c + b);
        for (s32 b = 0; b < n * 2; b += 64) __builtin_prefetch(dz + b);
    }
}

// The row walk of rows [first_row, last_row) (at most BAND_BATCH of them):
// per row the covered run [x0, x0 + n) by the edge bounds (and the exact
// fill rule when set), the coverage marked and the interpolants at x0 kept in
// runs. Returns the number of runs. end_row is the last row the caller draws.
// Out of line, so that its registers and the pixel loops' are not competing.
__attribute__((noinline)) static s32 band_find_runs_scalar(const SoftFixedTriangle* tri,
                                                           s32 first_row, s32 last_row,
                                                           s32 end_row, BandRun* runs) {
    const float* edge[3] = {tri->edge0, tri->edge1, tri->edge2};
    const s32 x_min = tri->x_min;
    const s32 pitch = gfx_soft_current.width;
    const bool prefetch = gfx_soft_switches.pld > 0, fill_rule = tri->fill_rule != 0;
    const bool flat = tri->flat != 0, perspective = tri->perspective != 0;
    const BandVertexLanes k = band_vertex_lanes(tri);
    float e[3][3], g[3];
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) e[i][j] = edge[i][j];
        g[i] = tri->weight_dx[i];
    }
    const float inv_area = tri->inv_area;
    const s32 x_end = tri->x_end;
    s32 count = 0;

    for (s32 y = first_row; y < last_row; y++) {
        const float yc = (float)y + 0.5f;
        const float m0 = (e[0][0] - (yc - e[0][2]) * e[0][1]) * inv_area;
        const float m1 = (e[1][0] - (yc - e[1][2]) * e[1][1]) * inv_area;
        const float m2 = (e[2][0] - (yc - e[2][2]) * e[2][1]) * inv_area;

        s32 x0 = x_min, x1 = x_end;
        const bool skip = band_edge_bounds(m0, g[0], x_min, &x0, &x1) |
                          band_edge_bounds(m1, g[1], x_min, &x0, &x1) |
                          band_edge_bounds(m2, g[2], x_min, &x0, &x1);
        if (skip || x0 >= x1) continue;

        // The edge values at the first pixel, which are its weights.
        float l0, l1, l2;
        if (!fill_rule) {
            for (;; x0++) {
                if (x0 >= x1) break;
                const float dx = (float)(x0 - x_min);
                l0 = m0 + g[0] * dx;
                l1 = m1 + g[1] * dx;
                l2 = m2 + g[2] * dx;
                if (l0 >= 0.0f && l1 >= 0.0f && l2 >= 0.0f) break;
            }
            if (x0 >= x1) continue;
        } else {
            if (!band_fill_rule_run(tri, yc, &x0, &x1)) continue;
            const float dx = (float)(x0 - x_min);
            l0 = m0 + g[0] * dx;
            l1 = m1 + g[1] * dx;
            l2 = m2 + g[2] * dx;
        }

        BandRun* r = &runs[count++];
        band_run_start(k, vset_lane_f32(l1, vdup_n_f32(l0), 1), vdup_n_f32(l2), flat, perspective,
                       &r->f);
        band_keep_run(tri, tri->coverage, r, y, x0, x1 - x0, pitch, prefetch, end_row);
    }
    return count;
}

// band_find_runs_scalar with the three edges in lanes, for triangles none of
// whose x steps is 0 or NaN. The lanes give the scalar values: the drawing
// threads run with flush-to-zero, so the vector unit's sums and products are
// the scalar unit's, and the quotients are the scalar unit's own.
__attribute__((noinline)) static s32 band_find_runs_lanes(const SoftFixedTriangle* tri, s32 first_row,
                                                          s32 last_row, s32 end_row, BandRun* runs) {
    const s32 x_min = tri->x_min;
    const s32 pitch = gfx_soft_current.width;
    const bool prefetch = gfx_soft_switches.pld > 0, fill_rule = tri->fill_rule != 0;
    const float* g = tri->weight_dx;
    // Lanes: the three edges' c, b, y0, x steps and 1 / area, the fourth
    // lane 0 (its row value is then 0, which moves no bound and passes the
    // weight test). The edges are read as three-float records, the fourth
    // taking the floats that follow them.
    const float32x4x3_t edges = vld3q_f32(tri->edge0);
    const float32x4_t ec = vsetq_lane_f32(0.0f, edges.val[0], 3);
    const float32x4_t eb = vsetq_lane_f32(0.0f, edges.val[1], 3);
    const float32x4_t ey = vsetq_lane_f32(0.0f, edges.val[2], 3);
    const float32x4_t eg = vsetq_lane_f32(0.0f, vld1q_f32(g), 3);
    const float32x4_t inv_area = vsetq_lane_f32(0.0f, vdupq_n_f32(tri->inv_area), 3);
    const BandBounds bounds = band_bounds(eg, tri->x_end - x_min);
    const float neg_g0 = -g[0], neg_g1 = -g[1], neg_g2 = -g[2];

    // The rows' values and their quotients by -g first, each quotient by
    // the scalar divider into its lane (lane 3 keeps any value: it moves
    // neither bound). The lanes are named single registers, so the values
    // and quotients sit in q0 and q1.
    // Each row's values and limited quotients side by side, stored and
    // read as one block of four doublewords.
    alignas(16) float rows_mr[BAND_BATCH][8];
    const s32 rows = last_row - first_row;
    {
        float yc = (float)first_row + 0.5f;  // whole rows stay exact: y is far below 2^23
        float* next = rows_mr[0];
        const float32x4_t eps = bounds.eps;
        for (s32 i = 0; i < rows; i++, yc += 1.0f) {
            register float32x4_t m asm("q0") =
                vmulq_f32(vmlsq_f32(ec, vsubq_f32(vdupq_n_f32(yc), ey), eb), inv_area);
            register float32x4_t r asm("q1");
            asm("vdiv.f32 s4, s0, %2\n\t"
                "vdiv.f32 s5, s1, %3\n\t"
                "vdiv.f32 s6, s2, %4"
                : "=&w"(r)
                : "w"(m), "t"(neg_g0), "t"(neg_g1), "t"(neg_g2));
            register float32x4_t x asm("q1") = band_edge_limited(eps, r);
            asm("vst1.32 {d0-d3}, [%0:128]!" : "+r"(next), "=m"(rows_mr) : "w"(m), "w"(x));
        }
    }

    // The weights l are not below 0 (l >= 0 by the bits of l + 0, -0 made
    // +0: at most infinity's, a NaN failing as it does in the scalar test).
    const auto weights = [](float32x4_t l) __attribute__((always_inline)) {
        const uint32x4_t bits = vreinterpretq_u32_f32(vaddq_f32(l, vdupq_n_f32(0.0f)));
        uint32x2_t most = vpmax_u32(vget_low_u32(bits), vget_high_u32(bits));
        most = vpmax_u32(most, most);
        return vget_lane_u32(most, 0) <= 0x7F800000u;
    };

    // The row walk, once per setting of the fill rule and the prefetch so
    // that no row asks.
    const auto walk = [&](auto exact, auto fetch) {
        // Copies the compiler keeps in registers (through the closure it
        // reloads them on every row).
        const BandBounds b = bounds;
        const float32x4_t g4 = eg;
        u8* const coverage = tri->coverage;
        BandRun* out = runs;
        float yc = (float)first_row + 0.5f;
        const float* next = rows_mr[0];
        for (s32 i = 0; i < rows; i++, yc += 1.0f) {
            float32x4x2_t mr;
            asm("vld1.32 %h0, [%1:128]!" : "=w"(mr), "+r"(next) : "m"(rows_mr));
            const float32x4_t m = mr.val[0];
            const int32x2_t bound = band_edge_bounds_lanes(b, m, mr.val[1]);
            // Offsets from x_min: the start and the end negated, in one move.
            s32 x0, x1;
            asm("vmov %0, %1, %P2" : "=r"(x0), "=r"(x1) : "w"(bound));
            if (x0 + x1 >= 0) continue;
            x1 = -x1;

            // The edge values at the first pixel, which are its weights.
            float32x4_t l;
            if constexpr (!decltype(exact)::value) {
                l = vmlaq_lane_f32(m, g4, vcvt_f32_s32(bound), 0);
                if (!weights(l)) {
                    for (;;) {
                        if (++x0 >= x1) break;
                        l = vmlaq_n_f32(m, g4, (float)x0);
                        if (weights(l)) break;
                    }
                    if (x0 >= x1) continue;
                }
                x0 += x_min;
                x1 += x_min;
            } else {
                x0 += x_min;
                x1 += x_min;
                if (!band_fill_rule_run(tri, yc, &x0, &x1)) continue;
                l = vmlaq_n_f32(m, g4, (float)(x0 - x_min));
            }

            // Kept in the run's depth lanes until the pass below.
            out->f.zq = l;
            band_keep_run(tri, coverage, out, first_row + i, x0, x1 - x0, pitch,
                          decltype(fetch)::value, end_row);
            out++;
        }
        return out;
    };
    const s32 count =
        (s32)((fill_rule ? (prefetch ? walk(std::true_type{}, std::true_type{})
                                     : walk(std::true_type{}, std::false_type{}))
                         : (prefetch ? walk(std::false_type{}, std::true_type{})
                                     : walk(std::false_type{}, std::false_type{}))) -
              runs);

    // The runs' interpolants apart from the edge walk, so that the vertex
    // lanes stay in registers,
    const bool flat = tri->flat != 0, perspective = tri->perspective != 0;
    // once per setting of flat and perspective so that no run asks.
    const BandVertexLanes kb = band_vertex_lanes(tri);
    const auto start = [&](auto flat_kind, auto perspective_kind) {
        for (s32 i = 0; i < count; i++) {
            const float32x4_t w = runs[i].f.zq;
            band_run_start(kb, vget_low_f32(w), vget_high_f32(w), decltype(flat_kind)::value,
                           decltype(perspective_kind)::value, &runs[i].f);
        }
    };
    if (flat) {
        if (perspective) start(std::true_type{}, std::true_type{});
        else start(std::true_type{}, std::false_type{});
    } else {
        if (perspective) start(std::false_type{}, std::true_type{});
        else start(std::false_type{}, std::false_type{});
    }
    return count;
}

// The edges go in lanes where each only ever moves the run's start or end
// (no x step is 0 or NaN).
__attribute__((noinline)) static s32 band_find_runs(const SoftFixedTriangle* tri, s32 first_row,
                                                    s32 last_row, s32 end_row, BandRun* runs) {
    const float* g = tri->weight_dx;
    if ((g[0] > 0.0f || g[0] < 0.0f) && (g[1] > 0.0f || g[1] < 0.0f) && (g[2] > 0.0f || g[2] < 0.0f))
        return band_find_runs_lanes(tri, first_row, last_row, end_row, runs);
    return band_find_runs_scalar(tri, first_row, last_row, end_row, runs);
}

// The rows [first_row, end_row): the runs of up to BAND_BATCH rows found,
// then run(y * pitch + x0, n, interpolants) for each. Returns the pixels of
// all runs.
template <class Run>
__attribute__((always_inline)) static inline s32 band_rows(const SoftFixedTriangle* tri,
                                                           s32 first_row, s32 end_row, Run&& run) {
    BandRun runs[BAND_BATCH];
    s32 drawn = 0;
    for (s32 y = first_row; y < end_row; y += BAND_BATCH) {
        const s32 last = end_row - y > BAND_BATCH ? y + BAND_BATCH : end_row;
        const s32 count = band_find_runs(tri, y, last, end_row, runs);
        for (s32 i = 0; i < count; i++) {
            drawn += runs[i].n;
            run(runs[i].index, runs[i].n, runs[i].f);
        }
    }
    return drawn;
}

// Their steps per pixel.
struct BandSteps {
    float32x4_t zq;
    float32x4_t colour;
    float32x4_t tex_size;   // width, width, height, height
    float32x2_t st;         // s * q and t * q (s and t without perspective)
};


static_assert(offsetof(SoftFixedTriangle, dq_dx) == offsetof(SoftFixedTriangle, inv_area) + 4);
static_assert(offsetof(SoftFixedTriangle, dtq_dx) == offsetof(SoftFixedTriangle, inv_area) + 12);

static inline BandSteps band_steps(const SoftFixedTriangle* tri) {
    // inv_area, dq, dsq, dtq with dz in the first lane.
    const float32x4_t zq = vsetq_lane_f32(tri->dz_dx, vld1q_f32(&tri->inv_area), 0);
    const float32x4_t size = vcvtq_f32_s32(
        vcombine_s32(vdup_n_s32(tri->tex_width), vdup_n_s32(tri->tex_height)));
    return {zq, vld1q_f32(tri->colour_dx), size, vget_high_f32(zq)};
}

// The pair loops' flags of the piece set-up, taken by lanes and bits.
struct BandPieceFlags {
    uint32x2_t nearw_span;  // the depth range test's spans, 0 without the near-w guard
    s32 z_step;             // the depth step, 16.8
    // The depth tolerance of the whole-piece test: the draw's where its
    // depth step lies within 2^26 (no piece's last depth then leaves the
    // 32-bit range), else one that passes no piece as hidden.
    s32 hide_decal;
    u8 persp;
    u8 persp_shade;         // the shade with perspective too
};

// A piece's first depth lies within 2^30 + 2^25 of 0 (from its start limited
// to [-8, 2], or the near-w guard's start less at most 15 steps), so with a
// step within 2^26 its last depth, 15 steps on at most, stays inside 32 bits.
static inline BandPieceFlags band_piece_flags(const SoftFixedTriangle* tri) {
    const bool persp = tri->perspective != 0;
    const s32 z_step = tri->dz_dx_fixed;
    const bool small = (u32)z_step + (1u << 26) <= (1u << 27);
    return {gfx_soft_nearw_enabled() != 0 ? lean_depth_range_span : vdup_n_u32(0), z_step,
            small ? tri->decal_mode : 1 << 20, persp, persp && tri->shade_perspective != 0};
}

// The fixed-point state of a piece of len pixels.
struct BandPiece {
    int32x4_t tex;        // u, du, v, dv: texture position and steps, 16.16 texels
    int32x4_t cf, cstep;  // colour: alpha, blue, green, red, 16.16
    s32 zf;               // depth, 1.0 = GFX_SOFT_DEPTH_ONE
    bool hidden;          // wholly behind the stored depths (nothing else set)
};

// A piece's shade and its step in the pixel loops' order: alpha, blue,
// green, red turned to blue, green, red, alpha; a flat draw's shade
// (flat_shade) is constant.
__attribute__((always_inline)) static inline void band_piece_shade(const BandPiece& piece,
                                                                   bool flat, int32x4_t flat_shade,
                                                                   int32x4_t* acc,
                                                                   int32x4_t* acc_step) {
    int32x4_t a = vextq_s32(piece.cf, piece.cf, 1);
    int32x4_t step = vextq_s32(piece.cstep, piece.cstep, 1);
    if (flat) {
        a = flat_shade;
        step = vdupq_n_s32(0);
    }
    *acc = a;
    *acc_step = step;
}

// x * 65536 truncated per lane as gfx_soft_trunc does it (the vector unit's
// fixed-point conversion, exact as the product is: saturated, NaN to 0). Its flush of denormals to zero changes
// nothing: such a value truncates to 0 either way, and the interpolants'
// lanes meet denormals only where the scalar values would truncate to 0 too.
static inline int32x4_t band_fixed4(float32x4_t x) {
    return vcvtq_n_s32_f32(x, 16);
}

// True when a piece of len pixels from depth z by z_step lies wholly behind
// the stored depths at dp: without a wrap inside it the nearest depth is at
// one of its ends.
// WRAPS: the last depth may leave the 32-bit range (the piece then counts as
// not hidden); else the caller has ruled that out.
template <bool WRAPS = true>
__attribute__((always_inline)) static inline bool band_piece_hidden(const u16* dp, s32 len, s32 z,
                                                                    s32 z_step, s32 decal) {
    s32 last;
    if constexpr (WRAPS) {
        const s64 z_last = (s64)z + (s64)z_step * (len - 1);
        if (z_last != (s64)(s32)z_last) return false;
        last = (s32)z_last;
    } else {
        last = (s32)((u32)z + (u32)z_step * (u32)(len - 1));
    }
    const s32 a = lean_depth16(z), b = lean_depth16(last);
    return band_depth_max(dp, len) + decal < (a < b ? a : b);
}

// The piece of len pixels that starts at f; f advances past it.
// With FLAGS, the draw's flags come from `flags` and the tests go by bits.
// With HIDE and a depth target `hide` (never null with FLAGS), a piece wholly
// behind its stored depths (band_piece_hidden; with FLAGS by the flags'
// tolerance, not `decal`) is only marked hidden: its texture coordinates
// and colours are not set up, nor f advanced when it is its run's `last`.
// PERSP, when not -1, fixes the perspective forms for the loop: 0 none, 1
// the texture's, 2 the texture's and the shade's (as flags would give them).
// NEARW (with FLAGS): the near-w guard is on, so a depth start it leaves to
// the plain form lies in [-1, 2] or is a NaN, which the limit to [-8, 2]
// leaves as it is (and a NaN converts to 0 either way).
template <bool FLAGS = false, bool HIDE = false, int PERSP = -1, bool NEARW = false>
__attribute__((always_inline)) static inline BandPiece band_piece_start(
    const SoftFixedTriangle* tri, const BandSteps& k, BandLanes* f, s32 len, bool textured,
    const BandPieceFlags* flags = nullptr, const u16* hide = nullptr, s32 decal = 0,
    bool last = false) {
    BandPiece p;
    p.hidden = false;
    const float32x2_t flen = vcvt_f32_s32(vdup_n_s32(len));
    const bool persp = PERSP >= 0 ? PERSP >= 1 : FLAGS ? flags->persp != 0 : tri->perspective != 0;
    // The interpolants at the piece's end, which the next piece starts from.
    auto ends = [&](float32x4_t* zq_end, float32x4_t* colour_end, float32x2_t* w_end)
        __attribute__((always_inline)) {
        *zq_end = vaddq_f32(f->zq, vmulq_lane_f32(k.zq, flen, 0));
        *colour_end = vaddq_f32(f->colour, vmulq_lane_f32(k.colour, flen, 0));
        *w_end = vdup_n_f32(0.0f);
        if (persp) {
            const float q_end = band_lane1(*zq_end);
            *w_end = vdup_n_f32(q_end > 1e-12f ? 1.0f / q_end : 0.0f);
        }
    };

    // Depth start; outside [-1, 2] the near-w guard.
    auto depth = [&]() __attribute__((always_inline)) {
        const float z = vgetq_lane_f32(f->zq, 0);
        bool guard;
        if constexpr (FLAGS && NEARW)
            guard = lean_outside_depth_range(vdup_n_f32(z), lean_depth_range_span);
        else if constexpr (FLAGS)
            guard = lean_outside_depth_range(vdup_n_f32(z), flags->nearw_span);
        else
            guard = (z < -1.0f || z > 2.0f) && gfx_soft_nearw_enabled();
        if (guard) {
            p.zf = gfx_soft_clamp_step(len, tri->dz_dx_fixed, z, tri->dz_dx);
        } else if constexpr (FLAGS && NEARW) {
            p.zf = vget_lane_s32(
                vcvt_s32_f32(vmul_f32(vdup_n_f32(z), vdup_n_f32((float)GFX_SOFT_DEPTH_ONE))), 0);
        } else {
            p.zf = lean_depth_start(z);  // z limited to [-8, 2]
        }
    };
    if constexpr (HIDE) {
        depth();
        // With FLAGS the flags' tolerance, which rules out a wrap, and a
        // depth target always given.
        if ((FLAGS || hide != nullptr) &&
            (FLAGS ? band_piece_hidden<false>(hide, len, p.zf, flags->z_step, flags->hide_decal)
                   : band_piece_hidden(hide, len, p.zf, tri->dz_dx_fixed, decal))) {
            p.hidden = true;
            if (!last) ends(&f->zq, &f->colour, &f->w);
            return p;
        }
    }
    float32x4_t zq_end, colour_end;
    float32x2_t w_end;
    ends(&zq_end, &colour_end, &w_end);

    // Texture coordinates of the piece, limited to [-16000, 16000] texels:
    // lanes s, t of the start and of the step.
    if (textured) {
        float32x2_t start, step;
        if (persp) {
            start = vmul_lane_f32(vget_high_f32(f->zq), f->w, 0);
            const float32x2_t diff = vsub_f32(vmul_lane_f32(vget_high_f32(zq_end), w_end, 0), start);
            if (len == BAND_PIECE) {
                step = vmul_f32(diff, vdup_n_f32(0.0625f));
            } else {
                const float n = vget_lane_f32(flen, 0);
                const float ds = vget_lane_f32(diff, 0) / n, dt = vget_lane_f32(diff, 1) / n;
                step = vset_lane_f32(dt, vdup_n_f32(ds), 1);
            }
        } else {
            start = vget_high_f32(f->zq);
            step = k.st;
        }
        const float32x2x2_t pairs = vzip_f32(start, step);  // {s, ds}, {t, dt}
        float32x4_t x = vmulq_f32(vcombine_f32(pairs.val[0], pairs.val[1]), k.tex_size);
        x = vminq_f32(vmaxq_f32(x, vdupq_n_f32(-16000.0f)), vdupq_n_f32(16000.0f));
        p.tex = band_fixed4(x);
    } else {
        p.tex = vdupq_n_s32(0);
    }

    if constexpr (!HIDE) depth();

    // Colour starts and steps: alpha, blue, green, red.
    if (PERSP >= 0 ? PERSP == 2
                   : FLAGS ? flags->persp_shade != 0 : (tri->shade_perspective && tri->perspective)) {
        const float32x2_t inv = vdup_n_f32(len == BAND_PIECE ? 0.0625f : 1.0f / vget_lane_f32(flen, 0));
        const float32x4_t start = vmulq_lane_f32(f->colour, f->w, 0);
        const float32x4_t end = vmulq_lane_f32(colour_end, w_end, 0);
        p.cf = band_fixed4(start);
        p.cstep = band_fixed4(vmulq_lane_f32(vsubq_f32(end, start), inv, 0));
    } else {
        p.cf = band_fixed4(f->colour);
        p.cstep = vld1q_s32(tri->colour_dx_fixed);
    }

    f->zq = zq_end;
    f->colour = colour_end;
    f->w = w_end;
    return p;
}

// Draws the run [x, x + n) of row y with the inline pixel code: the form
// for every draw, its decisions taken per pixel.
static void band_draw_run(const SoftFixedTriangle* tri, u32* colour_row, u16* depth_row, s32 n,
                          const BandLanes& f) {
    const bool textured = tri->tex_entry != nullptr;
    const bool second = textured && tri->second_entry != nullptr;
    const BandAxis axis_s = {tri->tex_width, tri->clamp_s, tri->mask_s};
    const BandAxis axis_t = {tri->tex_height, tri->clamp_t, tri->mask_t};
    const bool nearin = band_switch_on(gfx_soft_switches.option[GFX_SOFT_OPT_NEARIN]);
    const bool uiloop = band_switch_on(gfx_soft_switches.option[GFX_SOFT_OPT_UILOOP]) &&
                        band_switch_on(gfx_soft_switches.option[GFX_SOFT_OPT_UINEON]);
    const DetailTextureSelection* d = &tri->detail_copy;
    const TextureArenaEntry* e2 = tri->second_entry;

    const BandSteps steps = band_steps(tri);
    BandLanes lanes = f;
    s32 done = 0;
    while (done < n) {
        const s32 len = n - done < BAND_PIECE ? n - done : BAND_PIECE;
        const BandPiece piece = band_piece_start(tri, steps, &lanes, len, textured);
        s32 tex[4], cf[4], cstep[4];
        vst1q_s32(tex, piece.tex);
        vst1q_s32(cf, piece.cf);
        vst1q_s32(cstep, piece.cstep);
        s32 u = tex[0], v = tex[2];
        const s32 du = tex[1], dv = tex[3], zf = piece.zf;

        // Decisions of the piece.
        const bool box = textured && tri->hud_filter && !tri->bilinear &&
                         band_switch_on(gfx_soft_hud_filter_switch) && du >= 66847 && du <= 196608;
        bool inside = false;
        if (textured && !tri->bilinear && nearin) {
            const s64 ue = (s64)u + (s64)du * (len - 1), ve = (s64)v + (s64)dv * (len - 1);
            const s64 wl = (s64)tri->tex_width * 65536, hl = (s64)tri->tex_height * 65536;
            inside = u >= 0 && u < wl && ue >= 0 && ue < wl && v >= 0 && v < hl && ve >= 0 && ve < hl;
        }
        u32* cp = colour_row + done;
        u16* dp = depth_row + done;

        if (uiloop && textured && inside && tri->colour_combine && tri->texel_colour &&
            tri->lerp_to_shade && !tri->alpha_as_colour && !tri->bilinear && !tri->fog_on &&
            !second && !box && !tri->depth_test && !tri->alpha_inverse) {
            const s32 shade[4] = {cf[1], cf[2], cf[3], cf[0]};
            const s32 step[4] = {cstep[1], cstep[2], cstep[3], cstep[0]};
            const u16 constant[4] = {(u16)tri->lerp_colour[0], (u16)tri->lerp_colour[1],
                                     (u16)tri->lerp_colour[2], 0};
            const s32 mode = !tri->alpha_from_texel ? 2 : !tri->alpha_modulate ? 1 : 0;
            gfx_soft_sample_row_scaled(cp, dp, len, tri->texels, shade, step, constant,
                                       tri->texels16, tri->tex_width, u, du, v, dv, mode,
                                       tri->use_alpha, tri->coverage_level, tri->edge_flags != 0,
                                       tri->backdrop);
        } else {
            // Every step wraps: a piece's start and step are each held
            // to 16000 texels, but fifteen steps may pass the 32-bit range.
            u32 zq_fixed = (u32)zf;
            u32 c16[4] = {(u32)cf[0], (u32)cf[1], (u32)cf[2], (u32)cf[3]};
            for (s32 i = 0; i < len; i++, zq_fixed += (u32)tri->dz_dx_fixed,
                     u = (s32)((u32)u + (u32)du), v = (s32)((u32)v + (u32)dv)) {
                s32 sa, sb, sg, sr;
                if (tri->flat) {
                    sa = tri->flat_argb[0];
                    sb = tri->flat_argb[1];
                    sg = tri->flat_argb[2];
                    sr = tri->flat_argb[3];
                } else {
                    sa = band_clamp((s32)c16[0] >> 16, 0, 255);
                    sb = band_clamp((s32)c16[1] >> 16, 0, 255);
                    sg = band_clamp((s32)c16[2] >> 16, 0, 255);
                    sr = band_clamp((s32)c16[3] >> 16, 0, 255);
                }
                for (int k = 0; k < 4; k++) c16[k] += (u32)cstep[k];

                // Depth test.
                const s32 zq = band_clamp((s32)zq_fixed >> 8, 0, 65535);
                if (tri->depth_test && (s32)dp[i] + tri->decal_mode < zq) continue;

                // Texel.
                u32 texel = 0;
                if (textured) {
                    if (tri->bilinear) {
                        texel = band_bilinear(tri->texels, tri->texels16, tri->tex_width, u, v,
                                              axis_s, axis_t);
                    } else if (box) {
                        const s32 t = band_address(v >> 16, axis_t.size, axis_t.clamp, axis_t.mask);
                        texel = gfx_soft_filter_texel_row(tri->texels, tri->texels16,
                                                          t * tri->tex_width, u, du, tri->tex_width,
                                                          tri->clamp_s, tri->mask_s, tri->use_alpha);
                    } else if (inside) {
                        texel = band_texel(tri->texels, tri->texels16,
                                           (v >> 16) * tri->tex_width + (u >> 16));
                    } else {
                        const s32 s = band_address(u >> 16, axis_s.size, axis_s.clamp, axis_s.mask);
                        const s32 t = band_address(v >> 16, axis_t.size, axis_t.clamp, axis_t.mask);
                        texel = band_texel(tri->texels, tri->texels16, t * tri->tex_width + s);
                    }
                    if (second) {
                        s32 u2, v2;
                        if (d->clamp_s_on)
                            u2 = band_clamp(((u >> d->s_right_shift) << d->s_left_shift) + d->raw_s_offset,
                                            0, d->s_limit);
                        else
                            u2 = (((u >> d->s_right_shift) << d->s_left_shift) + d->s_offset) &
                                 (s32)(((u32)e2->width << 16) - 1);
                        if (d->clamp_t_on)
                            v2 = band_clamp(((v >> d->t_right_shift) << d->t_left_shift) + d->raw_t_offset,
                                            0, d->t_limit);
                        else
                            v2 = (((v >> d->t_right_shift) << d->t_left_shift) + d->t_offset) &
                                 (s32)(((u32)e2->height << 16) - 1);
                        u32 t1;
                        if (tri->second_bilinear) {
                            const BandAxis a2s = {e2->width, 0, e2->width - 1};
                            const BandAxis a2t = {e2->height, 0, e2->height - 1};
                            t1 = band_bilinear(e2->texels, e2->texels16, e2->width, u2, v2, a2s, a2t);
                        } else {
                            // Addressed by the masks like the bilinear form: a clamp
                            // limit may lie past the texture's sides (a detail tile
                            // larger than its texture).
                            t1 = band_texel(e2->texels, e2->texels16,
                                            ((v2 >> 16) & (e2->height - 1)) * e2->width +
                                                ((u2 >> 16) & (e2->width - 1)));
                        }
                        if (d->enable != 0) {
                            texel = gfx_soft_color_modulate(texel, t1, d->factors);
                        } else {
                            u32 mixed = 0;
                            for (int k = 0; k < 4; k++) {
                                const u32 fk = d->factors[k];
                                const u32 a0 = (texel >> (8 * k)) & 255, a1 = (t1 >> (8 * k)) & 255;
                                mixed |= (((a1 * fk + a0 * (256 - fk) + 128) >> 8) & 255) << (8 * k);
                            }
                            texel = mixed;
                        }
                    }
                }

                // Colour combine.
                const s32 ta = (s32)(texel >> 24);
                s32 tb = (s32)(texel & 255), tg = (s32)((texel >> 8) & 255), tr = (s32)((texel >> 16) & 255);
                s32 rb, rg, rr;
                if (!textured) {
                    rb = sb;
                    rg = sg;
                    rr = sr;
                } else if (tri->modulate_fast && tri->depth_test && !second && !box) {
                    rb = (tb * sb + 1 + ((tb * sb) >> 8)) >> 8;
                    rg = (tg * sg + 1 + ((tg * sg) >> 8)) >> 8;
                    rr = (tr * sr + 1 + ((tr * sr) >> 8)) >> 8;
                } else {
                    if (tri->alpha_as_colour) tb = tg = tr = ta;
                    const s32 lb = tri->lerp_colour[0], lg = tri->lerp_colour[1], lr = tri->lerp_colour[2];
                    if (!tri->texel_colour) {
                        rb = sb;
                        rg = sg;
                        rr = sr;
                    } else if (!tri->colour_combine) {
                        rb = tb;
                        rg = tg;
                        rr = tr;
                    } else if (tri->lerp_to_shade) {
                        rb = lb + tb * (sb - lb) / 255;
                        rg = lg + tg * (sg - lg) / 255;
                        rr = lr + tr * (sr - lr) / 255;
                    } else if (tri->lerp_to_constant) {
                        rb = sb + tb * (lb - sb) / 255;
                        rg = sg + tg * (lg - sg) / 255;
                        rr = sr + tr * (lr - sr) / 255;
                    } else if (tri->colour_add) {
                        rb = sb + tb > 255 ? 255 : sb + tb;
                        rg = sg + tg > 255 ? 255 : sg + tg;
                        rr = sr + tr > 255 ? 255 : sr + tr;
                    } else {
                        rb = (tb * sb + 1 + ((tb * sb) >> 8)) >> 8;
                        rg = (tg * sg + 1 + ((tg * sg) >> 8)) >> 8;
                        rr = (tr * sr + 1 + ((tr * sr) >> 8)) >> 8;
                    }
                }

                // Alpha. An inverted texel alpha takes 255 - alpha as the
                // texel's part.
                const bool texel_alpha = textured && tri->alpha_from_texel;
                const s32 tpart = tri->alpha_inverse ? 255 - ta : ta;
                s32 alpha;
                if (!texel_alpha)
                    alpha = sa;
                else if (!tri->alpha_modulate)
                    alpha = tpart;
                else
                    alpha = (tpart * sa + 1 + ((tpart * sa) >> 8)) >> 8;

                // Fog: the shade's alpha carries the fog factor.
                if (tri->fog_on) {
                    const s32 fa = sa;
                    s32 x = rb * (255 - fa) + tri->fog_rgb[0] * fa;
                    rb = (x + 1 + (x >> 8)) >> 8;
                    x = rg * (255 - fa) + tri->fog_rgb[1] * fa;
                    rg = (x + 1 + (x >> 8)) >> 8;
                    x = rr * (255 - fa) + tri->fog_rgb[2] * fa;
                    rr = (x + 1 + (x >> 8)) >> 8;
                    const s32 fm = tri->fog_mode;
                    if (fm >= 0) {
                        if (!texel_alpha || tpart == 255)
                            alpha = fm;
                        else
                            alpha = (tpart * fm + 1 + ((tpart * fm) >> 8)) >> 8;
                    }
                }

                // Alpha stage.
                if (tri->use_alpha) {
                    if (tri->coverage_level > alpha) continue;
                    if (alpha < 255) {
                        const u32 stored = cp[i];
                        if (tri->edge_flags == 0 && dp[i] == 0xFFFF &&
                            (stored & (u32)tri->backdrop_mask) == (u32)tri->backdrop) {
                            if (tri->edge_record) {
                                const u16 written =
                                    (tri->depth_write && tri->depth_test) ? (u16)zq : (u16)0xFFFF;
                                gfx_soft_record_edge_pixel(&cp[i], (u8)alpha, written);
                            }
                        } else {
                            s32 x = rb * alpha + (s32)(stored & 255) * (255 - alpha);
                            rb = (x + 1 + (x >> 8)) >> 8;
                            x = rg * alpha + (s32)((stored >> 8) & 255) * (255 - alpha);
                            rg = (x + 1 + (x >> 8)) >> 8;
                            x = rr * alpha + (s32)((stored >> 16) & 255) * (255 - alpha);
                            rr = (x + 1 + (x >> 8)) >> 8;
                        }
                    }
                }

                cp[i] = 0xFF000000u | ((u32)rr << 16) | ((u32)rg << 8) | (u32)rb;
                if (tri->depth_test && tri->depth_write) dp[i] = (u16)zq;
            }
        }

        done += len;
    }
}


// ---------------------------------------------------------------------------
// The specialised pixel loops: for the draws without a second texture, box
// filter or lerp combine, the decisions fixed for the draw are taken once
// (the texel form, the depth test, the alpha stage as template parameters,
// the combine and alpha sources as a kind each) and the pixel works on the
// lean frame's 8-bit lanes (blue, green, red, alpha). They give the pixels
// of band_draw_run bit for bit.

namespace {

enum : int {
    BAND_TEX_NONE, BAND_TEX_WRAP32, BAND_TEX_WRAP16, BAND_TEX_GENERAL32, BAND_TEX_GENERAL16,
    BAND_TEX_NEAREST32, BAND_TEX_NEAREST16, BAND_TEX_FORMS
};
enum : u8 { BAND_COMBINE_SHADE, BAND_COMBINE_TEXEL, BAND_COMBINE_MODULATE, BAND_COMBINE_ADD };
// The loops' combine forms: the three frequent ones without fog or the texel
// alpha as colour, and one form that decides all of it per pixel.
enum : int { BAND_LOOP_SHADE, BAND_LOOP_TEXEL, BAND_LOOP_MODULATE, BAND_LOOP_ANY, BAND_LOOPS };
enum : u8 { BAND_ALPHA_SHADE, BAND_ALPHA_TEXEL, BAND_ALPHA_PRODUCT };

// The draw's constants, held apart from the targets' memory.
struct BandDraw {
    BandSteps steps;
    const void* texels;
    const u32* wide_high;   // the 16-bit texels' widening tables
    const u32* wide_low;
    s32 width, height;
    s32 clamp_s, clamp_t, mask_s, mask_t;
    u32 bound_s, bound_t;   // x0 (y0) below it, unsigned: the 2 x 2 block reads directly
    // Lanes s, t: each texel coordinate outside those bounds becomes
    // min(max(i & mask, low), high), the clamp or the mask of its axis,
    // unless an axis wraps by a remainder (modulo).
    int32x2_t wrap_mask, wrap_low, wrap_high, wrap_width;
    u8 modulo;
    s32 decal;
    s32 coverage_level;
    s32 fog_mode;
    s32 backdrop, backdrop_mask;
    uint8x8_t fog;          // blue, green, red
    uint8x8_t alpha_or_texel, alpha_or_shade;  // byte 3: 0xff where that alpha is not used
    u8 combine;
    u8 alpha;
    u8 alpha_as_colour;
    u8 fog_on;
    u8 depth_write;
    u8 backdrop_test;       // edge_flags == 0
    u8 edge_record;
    u8 nearin;
    u8 flat;
    u8 alpha_invert;        // 0xff where the texel's alpha enters inverted
    // The blending loops of the clamped forms skip a piece whose every
    // texel has this alpha (0, or 255 when inverted): its pixels' alpha is
    // 0, below the coverage level, so none of them is written.
    u8 skip_unreached;
    u8 unreached_alpha;
    u8 texels16_draw;       // the texture's texels are 16-bit
    struct BandReach* reach;  // with skip_unreached
    int32x4_t flat_shade;   // a flat draw's shade: blue, green, red, alpha, 16.16
};

// Per texel row of a draw's texture, the first and the last column whose
// alpha is not the unreached alpha (first > last: none; first
// BAND_REACH_UNKNOWN: not looked at yet).
enum : s32 { BAND_REACH_ROWS = 256, BAND_REACH_UNKNOWN = -32768, BAND_REACH_WHOLE = 64 * 64 };
struct BandReach {
    s16 first[BAND_REACH_ROWS];
    s16 last[BAND_REACH_ROWS];
    // With `whole` every row is looked at and the reached texels lie in
    // columns [x0, x1] and rows [y0, y1] (x0 > x1: none).
    s16 x0, x1, y0, y1;
    u8 whole;
};

// The bound below which an axis's addressing leaves indices 0..size - 1 as
// they are: every index then reads the block directly.
inline u32 band_identity_bound(s32 size, s32 clamp, s32 mask) {
    if (size < 2) return 0;
    if (clamp == 0 && mask >= 0) {
        u32 span = (u32)(size - 1);
        span |= span >> 1;
        span |= span >> 2;
        span |= span >> 4;
        span |= span >> 8;
        span |= span >> 16;
        if (((u32)mask & span) != span) return 0;
    }
    return (u32)(size - 1);
}

// The general forms' limits of the texel coordinates by lanes.
inline void band_wrap_lanes(const SoftFixedTriangle* tri, BandDraw* d) {
    const s32 size[2] = {tri->tex_width, tri->tex_height}, clamp[2] = {tri->clamp_s, tri->clamp_t},
              mask[2] = {tri->mask_s, tri->mask_t};
    s32 wrap_mask[2], wrap_low[2], wrap_high[2];
    d->modulo = 0;
    for (int k = 0; k < 2; k++) {
        wrap_mask[k] = clamp[k] != 0 ? -1 : mask[k];
        wrap_low[k] = clamp[k] != 0 ? 0 : INT32_MIN;
        wrap_high[k] = clamp[k] != 0 ? size[k] - 1 : INT32_MAX;
        if (clamp[k] != 0 ? size[k] < 1 : mask[k] < 0) d->modulo = 1;
    }
    d->wrap_mask = vld1_s32(wrap_mask);
    d->wrap_low = vld1_s32(wrap_low);
    d->wrap_high = vld1_s32(wrap_high);
    d->wrap_width = vdup_n_s32(tri->tex_width);
}

// The four taps of the bilinear forms at the biased position (u1, v1).
template <int TEX>
__attribute__((always_inline)) inline LeanTaps band_taps(const BandDraw& d, s32 u1, s32 v1) {
    constexpr bool narrow = TEX == BAND_TEX_WRAP16 || TEX == BAND_TEX_GENERAL16;
    const s32 x0 = u1 >> 16, y0 = v1 >> 16;
    s32 c0, c1, r0, r1;
    if constexpr (TEX == BAND_TEX_WRAP32 || TEX == BAND_TEX_WRAP16) {
        c0 = x0 & d.mask_s;
        c1 = (x0 + 1) & d.mask_s;
        r0 = (y0 & d.mask_t) * d.width;
        r1 = ((y0 + 1) & d.mask_t) * d.width;
    } else {
        if ((u32)x0 < d.bound_s && (u32)y0 < d.bound_t) {
            c0 = x0;
            c1 = x0 + 1;
            r0 = y0 * d.width;
            r1 = r0 + d.width;
        } else if (!d.modulo) {
            // Lanes x0, y0 and x0 + 1, y0 + 1 limited, then the block's
            // indices c + r * width by rows.
            const int32x2_t i0 = vset_lane_s32(y0, vdup_n_s32(x0), 1);
            const int32x2_t i1 = vadd_s32(i0, vdup_n_s32(1));
            const int32x2_t a0 =
                vmin_s32(vmax_s32(vand_s32(i0, d.wrap_mask), d.wrap_low), d.wrap_high);
            const int32x2_t a1 =
                vmin_s32(vmax_s32(vand_s32(i1, d.wrap_mask), d.wrap_low), d.wrap_high);
            const int32x2x2_t cr = vtrn_s32(a0, a1);  // {c0, c1}, {t0, t1}
            const int32x2_t top = vmla_lane_s32(cr.val[0], d.wrap_width, cr.val[1], 0);
            const int32x2_t bottom = vmla_lane_s32(cr.val[0], d.wrap_width, cr.val[1], 1);
            if constexpr (!narrow) {
                const u32* t = (const u32*)d.texels;
                return lean_taps_words(t[vget_lane_s32(top, 0)], t[vget_lane_s32(top, 1)],
                                       t[vget_lane_s32(bottom, 0)], t[vget_lane_s32(bottom, 1)]);
            } else {
                const u16* t = (const u16*)d.texels;
                return lean_taps16(lean_pair16(t[vget_lane_s32(top, 0)], t[vget_lane_s32(bottom, 0)]),
                                   lean_pair16(t[vget_lane_s32(top, 1)], t[vget_lane_s32(bottom, 1)]));
            }
        } else {
            c0 = gfx_soft_texel_wrap(x0, d.width, d.clamp_s, d.mask_s);
            c1 = gfx_soft_texel_wrap(x0 + 1, d.width, d.clamp_s, d.mask_s);
            r0 = gfx_soft_texel_wrap(y0, d.height, d.clamp_t, d.mask_t) * d.width;
            r1 = gfx_soft_texel_wrap(y0 + 1, d.height, d.clamp_t, d.mask_t) * d.width;
        }
    }
    if constexpr (!narrow) {
        const u32* t = (const u32*)d.texels;
        if (c1 == c0 + 1) return lean_taps_pairs(vld1_u32(t + r0 + c0), vld1_u32(t + r1 + c0));
        return lean_taps_words(t[r0 + c0], t[r0 + c1], t[r1 + c0], t[r1 + c1]);
    } else {
        const u16* t = (const u16*)d.texels;
        return lean_taps16(lean_pair16(t[r0 + c0], t[r1 + c0]), lean_pair16(t[r0 + c1], t[r1 + c1]));
    }
}

// The texel at 16.16 (u, v): bilinear at the biased position, or nearest
// (read directly when the piece lies inside the texture).
template <int TEX>
__attribute__((always_inline)) inline uint8x8_t band_fetch(const BandDraw& d, s32 u, s32 v, bool inside) {
    if constexpr (TEX == BAND_TEX_NEAREST32 || TEX == BAND_TEX_NEAREST16) {
        auto read = [&](s32 i) -> u32 {
            if constexpr (TEX == BAND_TEX_NEAREST16) {
                const u16 t = ((const u16*)d.texels)[i];
                return d.wide_high[t >> 8] | d.wide_low[t & 0xFF];
            } else {
                return ((const u32*)d.texels)[i];
            }
        };
        if (inside) return lean_word(read((v >> 16) * d.width + (u >> 16)));
        const s32 c = gfx_soft_texel_wrap(u >> 16, d.width, d.clamp_s, d.mask_s);
        const s32 r = gfx_soft_texel_wrap(v >> 16, d.height, d.clamp_t, d.mask_t);
        return lean_word(read(r * d.width + c));
    } else {
        const s32 u1 = (s32)((u32)u - 32768u), v1 = (s32)((u32)v - 32768u);
        return lean_filter(band_taps<TEX>(d, u1, v1), u1, v1);
    }
}

// --- Pixel pairs ---------------------------------------------------------------
//
// The depth-tested opaque loops take a piece's pixels two at a time: the
// first pixel of a pair in bytes 0-3 of the lanes, the second in bytes 4-7,
// each lane computed as the single pixel's step computes it. The piece's
// depth test is taken for all its pixels at once, before any is written
// (each pixel has its own stored depth).

// A draw's constants of the pair loops: the general forms' limits of the
// texel coordinates by lanes s, s, t, t, and the wrap form of 32-bit texels
// addressed in lanes (with a power-of-two width).
struct BandPairLanes {
    int32x4_t mask, low, high;
    LeanWrapLanes wrap;
    bool lanes;                 // the addressing in lanes serves the draw
    BandPieceFlags flags;
    // The 16-bit general form with both axes clamped: the highest texel
    // coordinate per lane (s, s, t, t), the texels' address and the
    // bytes of a texel row.
    bool clamped;
    uint16x4_t clamp_high;
    int32x2_t high16;           // the highest texel coordinates s, t times 65536
    uint32x4_t base;
    uint16x4_t row_bytes;
};

// The pair loops' texel addressing: per pixel, in lanes, in lanes for
// clamped 16-bit texels.
enum : int { BAND_LANES_NONE, BAND_LANES_ON, BAND_LANES_CLAMPED };

template <int TEX>
inline BandPairLanes band_pair_lanes(const BandDraw& d, const SoftFixedTriangle* tri) {
    // Every member set by lanes (a cleared record would be a call to clear
    // memory on every triangle).
    BandPairLanes p;
    const int32x4_t zero = vdupq_n_s32(0);
    p.mask = p.low = p.high = zero;
    p.wrap = {zero, vget_low_s32(zero), vget_low_s32(zero), vget_low_s32(zero), vget_low_s32(zero)};
    p.lanes = false;
    p.clamped = false;
    p.clamp_high = vdup_n_u16(0);
    p.high16 = vget_low_s32(zero);
    p.base = vdupq_n_u32(0);
    p.row_bytes = vdup_n_u16(0);
    p.flags = band_piece_flags(tri);
    if constexpr (TEX == BAND_TEX_GENERAL32 || TEX == BAND_TEX_GENERAL16) {
        p.lanes = !d.modulo;
        p.mask = vcombine_s32(vdup_lane_s32(d.wrap_mask, 0), vdup_lane_s32(d.wrap_mask, 1));
        p.low = vcombine_s32(vdup_lane_s32(d.wrap_low, 0), vdup_lane_s32(d.wrap_low, 1));
        p.high = vcombine_s32(vdup_lane_s32(d.wrap_high, 0), vdup_lane_s32(d.wrap_high, 1));
        // Clamped addressing by 16-bit lanes and 32-bit addresses.
        if constexpr (TEX == BAND_TEX_GENERAL16 && sizeof(void*) == 4) {
            if (p.lanes && d.clamp_s != 0 && d.clamp_t != 0 && d.width <= 32767 && d.height <= 65536) {
                p.clamped = true;
                const u16 hs = (u16)(d.width - 1), ht = (u16)(d.height - 1);
                const u16 high[4] = {hs, hs, ht, ht};
                p.clamp_high = vld1_u16(high);
                // (A t coordinate limited to a height above 32768 never
                // reaches it: the saturated step to the second texel stops
                // at 32767.)
                p.high16 = (int32x2_t){(s32)hs * 65536, ht > 32767 ? INT32_MAX : (s32)ht * 65536};
                p.base = vdupq_n_u32((u32)(uintptr_t)d.texels);
                p.row_bytes = vdup_n_u16((u16)(d.width * 2));
            }
        }
    } else if constexpr (TEX == BAND_TEX_WRAP32) {
        const s32 w = d.width;
        p.lanes = w > 0 && (w & (w - 1)) == 0;
        if (p.lanes)
            p.wrap = lean_wrap_lanes({d.texels, w, d.height, 0, 0, d.mask_s, d.mask_t, 0, d.mask_t * w});
    }
    return p;
}

// Eight 16-bit texels (lanes A0 A1 B0 B1 C0 C1 D0 D1: corner A of both
// pixels, then B, C, D) widened as lean_taps16 widens them, into the pair's
// taps.
__attribute__((always_inline)) inline LeanPairTaps band_widen_pair16(uint16x8_t x) {
    // Per texel two bytes blue | green and red | alpha, each colour's five
    // bits at the top of its byte (the bits below them are overwritten by
    // the widening), alpha 0xff or 0 from bit 15.
    uint16x8_t bg = vsriq_n_u16(vshlq_n_u16(x, 6), x, 7);   // bits 10-14, 5-9
    uint16x8_t ra = vsriq_n_u16(vreinterpretq_u16_s16(vshrq_n_s16(vreinterpretq_s16_u16(x), 15)),
                                vshlq_n_u16(x, 11), 8);   // bits 0-4, 15
    bg = vreinterpretq_u16_u8(vsriq_n_u8(vreinterpretq_u8_u16(bg), vreinterpretq_u8_u16(bg), 5));
    ra = vreinterpretq_u16_u8(vsriq_n_u8(vreinterpretq_u8_u16(ra), vreinterpretq_u8_u16(ra), 5));
    const uint16x8x2_t w = vzipq_u16(bg, ra);
    return {vreinterpret_u8_u16(vget_low_u16(w.val[0])), vreinterpret_u8_u16(vget_high_u16(w.val[0])),
            vreinterpret_u8_u16(vget_low_u16(w.val[1])), vreinterpret_u8_u16(vget_high_u16(w.val[1]))};
}

// The general forms' taps of a pair whose axes are limited without a
// remainder: both pixels' block corners by lanes, each texel loaded into its
// lane.
template <int TEX>
__attribute__((always_inline)) inline LeanPairTaps band_pair_taps_limited(const BandDraw& d,
                                                                          const BandPairLanes& p,
                                                                          int32x4_t uv) {
    const int32x4_t i0 = vshrq_n_s32(uv, 16);   // x0, x0', y0, y0'
    const int32x4_t i1 = vaddq_s32(i0, vdupq_n_s32(1));
    const int32x4_t a0 = vminq_s32(vmaxq_s32(vandq_s32(i0, p.mask), p.low), p.high);
    const int32x4_t a1 = vminq_s32(vmaxq_s32(vandq_s32(i1, p.mask), p.low), p.high);
    const int32x2_t row0 = vmul_s32(vget_high_s32(a0), d.wrap_width);
    const int32x2_t row1 = vmul_s32(vget_high_s32(a1), d.wrap_width);
    // Corners A, B (upper row), C, D (lower row), both pixels in each.
    const int32x4_t upper = vaddq_s32(vcombine_s32(vget_low_s32(a0), vget_low_s32(a1)),
                                      vcombine_s32(row0, row0));
    const int32x4_t lower = vaddq_s32(vcombine_s32(vget_low_s32(a0), vget_low_s32(a1)),
                                      vcombine_s32(row1, row1));
    if constexpr (TEX == BAND_TEX_GENERAL32) {
        const u32* t = (const u32*)d.texels;
        LeanPairTaps k;
        uint32x2_t left = vld1_dup_u32(t + vgetq_lane_s32(upper, 0));
        uint32x2_t right = vld1_dup_u32(t + vgetq_lane_s32(upper, 2));
        uint32x2_t left1 = vld1_dup_u32(t + vgetq_lane_s32(lower, 0));
        uint32x2_t right1 = vld1_dup_u32(t + vgetq_lane_s32(lower, 2));
        left = vld1_lane_u32(t + vgetq_lane_s32(upper, 1), left, 1);
        right = vld1_lane_u32(t + vgetq_lane_s32(upper, 3), right, 1);
        left1 = vld1_lane_u32(t + vgetq_lane_s32(lower, 1), left1, 1);
        right1 = vld1_lane_u32(t + vgetq_lane_s32(lower, 3), right1, 1);
        k.left = vreinterpret_u8_u32(left);
        k.right = vreinterpret_u8_u32(right);
        k.left1 = vreinterpret_u8_u32(left1);
        k.right1 = vreinterpret_u8_u32(right1);
        return k;
    } else {
        const u16* t = (const u16*)d.texels;
        uint16x8_t x = vld1q_dup_u16(t + vgetq_lane_s32(upper, 0));
        x = vld1q_lane_u16(t + vgetq_lane_s32(upper, 1), x, 1);
        x = vld1q_lane_u16(t + vgetq_lane_s32(upper, 2), x, 2);
        x = vld1q_lane_u16(t + vgetq_lane_s32(upper, 3), x, 3);
        x = vld1q_lane_u16(t + vgetq_lane_s32(lower, 0), x, 4);
        x = vld1q_lane_u16(t + vgetq_lane_s32(lower, 1), x, 5);
        x = vld1q_lane_u16(t + vgetq_lane_s32(lower, 2), x, 6);
        x = vld1q_lane_u16(t + vgetq_lane_s32(lower, 3), x, 7);
        return band_widen_pair16(x);
    }
}

// The clamped 16-bit form's texel columns and rows of a pair in lanes:
// x0, x0', y0, y0' and x1, x1', y1, y1' limited at 0 by the narrowing (the
// saturated step to the second texel limits at 32767, above every highest
// texel), then at the highest texel; cols {x0, x0', x1, x1'} as byte
// offsets, rows {y0, y0', y1, y1'} as row addresses.
struct BandClampedLanes {
    uint32x4_t cols, rows;
};
__attribute__((always_inline)) inline BandClampedLanes band_clamped_lanes(const BandPairLanes& p,
                                                                          int32x4_t uv) {
    const uint16x4_t n0 = vqshrun_n_s32(uv, 16);
    const uint16x4_t n1 = vqshrun_n_s32(vqaddq_s32(uv, vdupq_n_s32(0x10000)), 16);
    const uint16x4_t a0 = vmin_u16(n0, p.clamp_high), a1 = vmin_u16(n1, p.clamp_high);
    // {x0, x0', x1, x1'} and {y0, y0', y1, y1'}
    const uint32x2x2_t cr = vtrn_u32(vreinterpret_u32_u16(a0), vreinterpret_u32_u16(a1));
    return {vshll_n_u16(vreinterpret_u16_u32(cr.val[0]), 1),
            vmlal_u16(p.base, vreinterpret_u16_u32(cr.val[1]), p.row_bytes)};
}

// The taps of a pair of the 16-bit general form with both axes clamped:
// each coordinate limited on 16-bit lanes (negatives to 0 by the narrowing,
// then the highest texel), the texel addresses in lanes.
__attribute__((always_inline)) inline LeanPairTaps band_pair_taps_clamped(const BandPairLanes& p,
                                                                          int32x4_t uv) {
    const BandClampedLanes lanes = band_clamped_lanes(p, uv);
    const uint32x4_t cols = lanes.cols, rows = lanes.rows;
    // Corners A, B (upper row), C, D (lower row), both pixels in each.
    const uint32x2_t ab = vadd_u32(vget_low_u32(cols), vget_low_u32(rows));
    const uint32x2_t ab1 = vadd_u32(vget_high_u32(cols), vget_low_u32(rows));
    const uint32x2_t cd = vadd_u32(vget_low_u32(cols), vget_high_u32(rows));
    const uint32x2_t cd1 = vadd_u32(vget_high_u32(cols), vget_high_u32(rows));
    auto at = [](uint32x2_t lanes, int high) __attribute__((always_inline)) {
        return (const u16*)(uintptr_t)(high ? vget_lane_u32(lanes, 1) : vget_lane_u32(lanes, 0));
    };
    uint16x8_t x = vld1q_dup_u16(at(ab, 0));
    x = vld1q_lane_u16(at(ab, 1), x, 1);
    x = vld1q_lane_u16(at(ab1, 0), x, 2);
    x = vld1q_lane_u16(at(ab1, 1), x, 3);
    x = vld1q_lane_u16(at(cd, 0), x, 4);
    x = vld1q_lane_u16(at(cd, 1), x, 5);
    x = vld1q_lane_u16(at(cd1, 0), x, 6);
    x = vld1q_lane_u16(at(cd1, 1), x, 7);
    return band_widen_pair16(x);
}

// The taps a pair loop of the clamped 16-bit form reads: all four a pixel
// (ALL); one texel for the whole piece, given (ONE); each pixel's one column
// (COLUMN: its s coordinates limited to one texel, so the row filter leaves
// the texels as they are) or one row (ROW: likewise for t). INSIDE: the wrap
// form of 32-bit texels in lanes, no pixel's left column the last one.
enum : int { BAND_TAPS_ALL, BAND_TAPS_ONE, BAND_TAPS_COLUMN, BAND_TAPS_ROW, BAND_TAPS_INSIDE };

// Four 16-bit texels widened as band_widen_pair16 widens them: lanes 0 and 1
// into the first vector, 2 and 3 into the second.
__attribute__((always_inline)) inline uint8x8x2_t band_widen_four16(uint16x4_t x) {
    uint16x4_t bg = vsri_n_u16(vshl_n_u16(x, 6), x, 7);
    uint16x4_t ra = vsri_n_u16(vreinterpret_u16_s16(vshr_n_s16(vreinterpret_s16_u16(x), 15)),
                               vshl_n_u16(x, 11), 8);
    bg = vreinterpret_u16_u8(vsri_n_u8(vreinterpret_u8_u16(bg), vreinterpret_u8_u16(bg), 5));
    ra = vreinterpret_u16_u8(vsri_n_u8(vreinterpret_u8_u16(ra), vreinterpret_u8_u16(ra), 5));
    const uint16x4x2_t w = vzip_u16(bg, ra);
    return {{vreinterpret_u8_u16(w.val[0]), vreinterpret_u8_u16(w.val[1])}};
}

// A pair's filtered texels of the clamped 16-bit form where each pixel's
// two columns (COLUMN) or two rows (ROW) are one: its two texels, filtered
// by the other axis's fraction alone, give what the whole filter gives (a
// filter between equal bytes gives the byte back).
template <int TAPS>
__attribute__((always_inline)) inline uint8x8_t band_fetch_pair_clamped_axis(const BandPairLanes& p,
                                                                              int32x4_t uv) {
    const BandClampedLanes lanes = band_clamped_lanes(p, uv);
    const uint32x4_t cols = lanes.cols, rows = lanes.rows;
    // COLUMN: corners A and C of both pixels; ROW: A and B.
    uint32x4_t at;
    if constexpr (TAPS == BAND_TAPS_COLUMN)
        at = vaddq_u32(rows, cols);
    else
        at = vaddq_u32(vcombine_u32(vget_low_u32(rows), vget_low_u32(rows)), cols);
    const u32 *p0, *p1, *p2, *p3;
    lean_lanes_to_core(vget_low_u32(at), &p0, &p1);
    lean_lanes_to_core(vget_high_u32(at), &p2, &p3);
    uint16x4_t x = vld1_dup_u16((const u16*)p0);
    x = vld1_lane_u16((const u16*)p1, x, 1);
    x = vld1_lane_u16((const u16*)p2, x, 2);
    x = vld1_lane_u16((const u16*)p3, x, 3);
    const uint8x8x2_t k = band_widen_four16(x);
    // Each lane's fraction byte in all four of its bytes: t for COLUMN, s
    // for ROW.
    const uint8x8_t byte1 = vcreate_u8(0x0505050501010101ull);
    const uint8x8_t f = vtbl1_u8(
        vreinterpret_u8_s32(TAPS == BAND_TAPS_COLUMN ? vget_high_s32(uv) : vget_low_s32(uv)), byte1);
    return vshrn_n_u16(vmlal_u8(vmlsl_u8(vshll_n_u8(k.val[0], 8), k.val[0], f), k.val[1], f), 8);
}

// A pair's filtered texels at the biased positions uv (u, u', v, v').
// LANES: the draw's texel addressing goes in lanes (the wrap form of 32-bit
// texels with a power-of-two width, a general form without a remainder).
template <int TEX>
constexpr bool band_has_lanes = TEX == BAND_TEX_WRAP32 || TEX == BAND_TEX_GENERAL32 ||
                                TEX == BAND_TEX_GENERAL16;

template <int TEX, int LANES, int TAPS = BAND_TAPS_ALL>
__attribute__((always_inline)) inline uint8x8_t band_fetch_pair(const BandDraw& d,
                                                                const BandPairLanes& p,
                                                                int32x4_t uv) {
    LeanPairTaps k;
    if constexpr (TEX == BAND_TEX_WRAP32 && LANES) {
        if (!lean_taps_pair_wrap<TAPS == BAND_TAPS_INSIDE>(p.wrap, uv, &k))
            k = lean_pair_taps(band_taps<TEX>(d, vgetq_lane_s32(uv, 0), vgetq_lane_s32(uv, 2)),
                               band_taps<TEX>(d, vgetq_lane_s32(uv, 1), vgetq_lane_s32(uv, 3)));
    } else if constexpr (TEX == BAND_TEX_GENERAL16 && LANES == BAND_LANES_CLAMPED) {
        k = band_pair_taps_clamped(p, uv);
    } else if constexpr ((TEX == BAND_TEX_GENERAL32 || TEX == BAND_TEX_GENERAL16) && LANES) {
        k = band_pair_taps_limited<TEX>(d, p, uv);
    } else {
        k = lean_pair_taps(band_taps<TEX>(d, vgetq_lane_s32(uv, 0), vgetq_lane_s32(uv, 2)),
                           band_taps<TEX>(d, vgetq_lane_s32(uv, 1), vgetq_lane_s32(uv, 3)));
    }
    return lean_filter_pair<true>(k, uv);
}

// The texel forms and combines the pair loop takes.
template <int TEX, bool DEPTH_TEST, bool BLEND, int LOOP>
constexpr bool band_pairs = DEPTH_TEST && !BLEND && LOOP != BAND_LOOP_ANY &&
                            TEX != BAND_TEX_NEAREST32 && TEX != BAND_TEX_NEAREST16;

// The len pixels of a piece by pairs: texture position tex (u, du, v, dv),
// depth z by z_step, shade acc by acc_step (lanes blue, green, red, alpha).
// Each pair's depth test in lanes: (s32)(stored + decal) >= depth is stored
// >= depth - decal on 16-bit lanes, the difference limited at 0 (the draw's
// decal lies in [0, 2^30), and from 0xffff up every pixel passes). An odd
// last pixel is the first of a pair whose second is neither drawn nor read
// from the targets.
// The pair loop of a piece from its first pair's state; the depth write
// (WRITE 1, none 0, the draw's flag 2), the addressing in lanes (LANES) and
// the taps (TAPS) fixed for the loop.
template <int TEX, int LOOP, int WRITE, int LANES, int TAPS = BAND_TAPS_ALL>
__attribute__((always_inline)) inline void band_pair_loop(const BandDraw& d, const BandPairLanes& p,
                                                          u32* cp, u16* dp, s32 len, int32x4_t uv,
                                                          int32x4_t uv_step, int32x2_t z2,
                                                          int32x2_t z2_step, int32x4_t shade0,
                                                          int32x4_t shade1, int32x4_t shade_step,
                                                          uint8x8_t texel = vdup_n_u8(0)) {
    constexpr bool fetch = TEX != BAND_TEX_NONE && LOOP != BAND_LOOP_SHADE;
    const uint16x4_t bias = vdup_n_u16((u16)(d.decal < 0xFFFF ? d.decal : 0xFFFF));
    const bool write = WRITE == 2 ? d.depth_write != 0 : WRITE != 0;
    // The pair at pixel i, of which `pass` (16 bits a pixel) passed.
    auto draw = [&](s32 i, u32 pass, uint16x4_t z16) __attribute__((always_inline)) {
        // The texels first, then both shades narrowed into the halves of
        // one register (GCC would narrow into separate ones and copy them,
        // and keeps a shade narrowed first apart from the texel loads).
        uint8x8_t tx = texel;
        if constexpr (fetch && (TAPS == BAND_TAPS_ALL || TAPS == BAND_TAPS_INSIDE))
            tx = band_fetch_pair<TEX, LANES, TAPS>(d, p, uv);
        if constexpr (fetch && (TAPS == BAND_TAPS_COLUMN || TAPS == BAND_TAPS_ROW))
            tx = band_fetch_pair_clamped_axis<TAPS>(p, uv);
        uint16x8_t halves;
        asm("vqshrun.s32 %e0, %q1, #16\n\tvqshrun.s32 %f0, %q2, #16"
            : "=&w"(halves) : "w"(shade0), "w"(shade1));
        const uint8x8_t sh = vqmovn_u16(halves);
        uint8x8_t c = sh;
        if constexpr (fetch) c = LOOP == BAND_LOOP_TEXEL ? tx : lean_div255(vmull_u8(tx, sh));
        const uint32x2_t w = vreinterpret_u32_u8(vorr_u8(c, vcreate_u8(0xFF000000FF000000ull)));
        if (pass == 0xFFFFFFFFu) {
            vst1_u32(cp + i, w);
            if (write) vst1_lane_u32((u32*)(void*)(dp + i), vreinterpret_u32_u16(z16), 0);
        } else if (pass & 1u) {
            vst1_lane_u32(cp + i, w, 0);
            if (write) vst1_lane_u16(dp + i, z16, 0);
        } else {
            vst1_lane_u32(cp + i + 1, w, 1);
            if (write) vst1_lane_u16(dp + i + 1, z16, 1);
        }
    };
    s32 i = 0;
    if constexpr (TEX == BAND_TEX_NONE) {
        // The untextured loop takes four pixels a step while four are left:
        // lanes as the pairs', the pixels that fail the depth test written
        // back as they were.
        if (len >= 4) {
            const int32x2_t z2_step2 = vadd_s32(z2_step, z2_step);
            int32x4_t z4 = vcombine_s32(z2, vadd_s32(z2, z2_step));
            const int32x4_t z4_step = vcombine_s32(z2_step2, z2_step2);
            int32x4_t shade2 = vaddq_s32(shade0, shade_step), shade3 = vaddq_s32(shade1, shade_step);
            const int32x4_t step4 = vaddq_s32(shade_step, shade_step);
            do {
                const uint16x4_t z16 = vqshrun_n_s32(z4, 8);
                const uint16x4_t stored = vld1_u16(dp + i);
                const uint16x4_t pass = vcge_u16(stored, vqsub_u16(z16, bias));
                u32 lo, hi;
                asm("vmov %0, %1, %P2" : "=r"(lo), "=r"(hi) : "w"(pass));
                if ((lo | hi) != 0) {
                    // Narrowed into the halves of one register each (GCC
                    // would narrow into separate ones and copy them).
                    uint16x8_t h01, h23;
                    uint8x16_t sh;
                    asm("vqshrun.s32 %e0, %q1, #16\n\tvqshrun.s32 %f0, %q2, #16"
                        : "=&w"(h01) : "w"(shade0), "w"(shade1));
                    asm("vqshrun.s32 %e0, %q1, #16\n\tvqshrun.s32 %f0, %q2, #16"
                        : "=&w"(h23) : "w"(shade2), "w"(shade3));
                    asm("vqmovn.u16 %e0, %q1\n\tvqmovn.u16 %f0, %q2" : "=&w"(sh) : "w"(h01), "w"(h23));
                    uint32x4_t w = vorrq_u32(vreinterpretq_u32_u8(sh), vdupq_n_u32(0xFF000000u));
                    if ((lo & hi) != 0xFFFFFFFFu) {
                        const uint32x4_t wide = vreinterpretq_u32_s32(vmovl_s16(vreinterpret_s16_u16(pass)));
                        w = vbslq_u32(wide, w, vld1q_u32(cp + i));
                        if (write) vst1_u16(dp + i, vbsl_u16(pass, z16, stored));
                    } else if (write) {
                        vst1_u16(dp + i, z16);
                    }
                    vst1q_u32(cp + i, w);
                }
                i += 4;
                z4 = vaddq_s32(z4, z4_step);
                shade0 = vaddq_s32(shade0, step4);
                shade1 = vaddq_s32(shade1, step4);
                shade2 = vaddq_s32(shade2, step4);
                shade3 = vaddq_s32(shade3, step4);
            } while (i + 4 <= len);
            if (i >= len) return;
            z2 = vget_low_s32(z4);
        }
    }
    // The pair's depths in the low lanes of one register, the low half
    // stepped (the high lanes are never read).
    int32x4_t z4 = vcombine_s32(z2, z2);
    // The textured loops test once a pair for the piece's end and step past
    // the last pair; the untextured one, whose pairs cost little, tests
    // twice and steps no further than it draws.
    constexpr bool once = TEX != BAND_TEX_NONE;
    for (;;) {
        const uint16x4_t z16 = vqshrun_n_s32(z4, 8);
        if (i + 1 >= len) {
            if ((!once || i < len) && (s32)dp[i] + d.decal >= (s32)vget_lane_u16(z16, 0))
                draw(i, 0xFFFFu, z16);
            break;
        }
        // Both stored depths by one loading copy into both words (as the
        // pair's depth store, a 32-bit access the vector unit takes at any
        // even address).
        const uint16x4_t stored =
            vreinterpret_u16_u32(vld1_dup_u32((const u32*)(const void*)(dp + i)));
        const u32 pass =
            vget_lane_u32(vreinterpret_u32_u16(vcge_u16(stored, vqsub_u16(z16, bias))), 0);
        if (pass != 0) draw(i, pass, z16);
        i += 2;
        if (!once && i >= len) break;
        uv = vaddq_s32(uv, uv_step);
        z4 = vcombine_s32(vadd_s32(vget_low_s32(z4), z2_step), vget_high_s32(z4));
        shade0 = vaddq_s32(shade0, shade_step);
        shade1 = vaddq_s32(shade1, shade_step);
    }
}

template <int TEX, int LOOP>
__attribute__((always_inline)) inline void band_pair_piece(const BandDraw& d,
                                                           const BandPairLanes& p, u32* cp, u16* dp,
                                                           s32 len, int32x4_t tex, s32 z,
                                                           s32 z_step, int32x4_t acc,
                                                           int32x4_t acc_step) {
    // {u, u, v, v} and {du, du, dv, dv}; the second pixel one step on, both
    // biased by half a texel.
    const int32x4x2_t spread = vtrnq_s32(tex, tex);
    const int32x4_t odd = (int32x4_t){0, -1, 0, -1};
    const int32x4_t uv = vaddq_s32(vaddq_s32(spread.val[0], vandq_s32(spread.val[1], odd)),
                                   vdupq_n_s32(-32768));
    const int32x4_t uv_step = vaddq_s32(spread.val[1], spread.val[1]);
    const int32x2_t z2 = vset_lane_s32((s32)((u32)z + (u32)z_step), vdup_n_s32(z), 1);
    const int32x2_t z2_step = vdup_n_s32((s32)((u32)z_step * 2u));
    const int32x4_t shade1 = vaddq_s32(acc, acc_step), shade_step = vaddq_s32(acc_step, acc_step);
    // The textured loops with the addressing in lanes get their own forms.
    if (band_has_lanes<TEX> && p.lanes) {
        if (d.depth_write)
            band_pair_loop<TEX, LOOP, 1, band_has_lanes<TEX>>(d, p, cp, dp, len, uv, uv_step, z2,
                                                              z2_step, acc, shade1, shade_step);
        else
            band_pair_loop<TEX, LOOP, 0, band_has_lanes<TEX>>(d, p, cp, dp, len, uv, uv_step, z2,
                                                              z2_step, acc, shade1, shade_step);
    } else {
        band_pair_loop<TEX, LOOP, 2, false>(d, p, cp, dp, len, uv, uv_step, z2, z2_step, acc,
                                            shade1, shade_step);
    }
}

// Row y of a draw's reach (BandReach), found on first use: from the left
// to the first texel whose alpha is not the unreached one, then from the
// right (an opaque row costs two texels, an unreached one all of them).
__attribute__((noinline)) void band_reach_row(const BandDraw& d, s32 y) {
    const u32 want = d.unreached_alpha;
    const u16* row16 = (const u16*)d.texels + (size_t)y * d.width;
    const u32* row32 = (const u32*)d.texels + (size_t)y * d.width;
    const auto differs = [&](s32 x) {
        const u32 t = d.texels16_draw ? (d.wide_high[row16[x] >> 8] | d.wide_low[row16[x] & 0xFF]) : row32[x];
        return (t >> 24) != want;
    };
    s32 first = 0, last = d.width - 1;
    while (first < d.width && !differs(first)) first++;
    if (first < d.width)
        while (!differs(last)) last--;
    else
        last = -1;
    d.reach->first[y] = (s16)first;
    d.reach->last[y] = (s16)last;
}

// Whether row y of the reach holds a texel of columns [x0, x1].
__attribute__((always_inline)) inline bool band_row_reached(const BandDraw& d, s32 y, s32 x0, s32 x1) {
    if (d.reach->first[y] == BAND_REACH_UNKNOWN) band_reach_row(d, y);
    return d.reach->first[y] <= x1 && d.reach->last[y] >= x0;
}

// Whether no pixel of a piece can read a texel whose alpha differs from the
// draw's unreached alpha (a draw with both axes clamped): the texel
// columns and rows its pixels' positions reach (with the bilinear filter's
// second texel) hold no such texel. False where a position might leave the
// 32-bit range within the piece, as the loops' steps wrap.
template <int TEX>
__attribute__((always_inline)) inline bool band_piece_unreached(const BandDraw& d, int32x4_t tex, s32 len) {
    constexpr bool nearest = TEX == BAND_TEX_NEAREST32 || TEX == BAND_TEX_NEAREST16;
    s32 lo[2], hi[2], at[4];
    const s32 size[2] = {d.width, d.height};
    vst1q_s32(at, tex);
    for (int k = 0; k < 2; k++) {
        // (A step or an end outside the 32-bit range is taken as wrapping:
        // the piece is drawn.)
        const s32 first = at[2 * k];
        s32 span, last;
        if (__builtin_mul_overflow(at[2 * k + 1], len - 1, &span) ||
            __builtin_add_overflow(first, span, &last))
            return false;
        const s32 low = first < last ? first : last, high = first < last ? last : first;
        // floor((x - 32768) / 65536) as floor((floor(x / 2) - 16384) / 32768),
        // within 32 bits.
        s32 c0 = nearest ? low >> 16 : ((low >> 1) - 16384) >> 15;
        s32 c1 = nearest ? high >> 16 : (((high >> 1) - 16384) >> 15) + 1;
        c0 = c0 < 0 ? 0 : c0 > size[k] - 1 ? size[k] - 1 : c0;
        c1 = c1 < 0 ? 0 : c1 > size[k] - 1 ? size[k] - 1 : c1;
        lo[k] = c0;
        hi[k] = c1;
    }
    for (s32 y = lo[1]; y <= hi[1]; y++)
        if (band_row_reached(d, y, lo[0], hi[0])) return false;
    return true;
}

// The pieces at either end of a run whose pixels can read no texel other
// than the draw's unreached alpha (a draw with both axes clamped), found
// from the run's texture positions at the pieces' bounds before any piece
// is set up. Along a row s * q, t * q and q are linear, so s and t are
// monotone (or constant) and each piece's positions lie between the values
// at its bounds; these are worked out afresh from the run's start, and a
// margin covers how far the pieces' own values (summed piece by piece, then
// converted) may stray from them. A piece is left out only where the box of
// texels of that margin holds no reached texel. Returns false when no piece
// of the run can reach one; else *lead is the number of leading pieces left
// out (f stepped past them as their set-up would step it) and *n the
// pixels up to the last piece that may reach one. A run whose positions
// could wrap inside a piece, or with q near 0, keeps every piece.
template <int TEX>
__attribute__((noinline)) bool band_run_reach(const BandDraw& d, const SoftFixedTriangle* tri,
                                              BandLanes* f, s32* lead, s32* n) {
    constexpr bool nearest = TEX == BAND_TEX_NEAREST32 || TEX == BAND_TEX_NEAREST16;
    *lead = 0;
    const s32 count = *n;
    const bool persp = tri->perspective != 0;
    // Lanes s, t: s * q and t * q at the run's start and their steps.
    const float32x2_t a = vget_high_f32(f->zq), da = vget_high_f32(d.steps.zq);
    const float q0 = band_lane1(f->zq), dq = vgetq_lane_f32(d.steps.zq, 1);
    const float32x2_t size = vset_lane_f32((float)d.height, vdup_n_f32((float)d.width), 1);
    const float32x2_t limit = vdup_n_f32(16000.0f);
    // The texel positions at pixel x, limited as the pieces limit them.
    const auto bound = [&](s32 x) __attribute__((always_inline)) {
        float32x2_t st = vadd_f32(a, vmul_n_f32(da, (float)x));
        if (persp) st = vmul_n_f32(st, 1.0f / (q0 + dq * (float)x));
        return vmin_f32(vmax_f32(vmul_f32(st, size), vneg_f32(limit)), limit);
    };
    const float32x2_t an = vadd_f32(a, vmul_n_f32(da, (float)count));
    const float32x2_t big = vmax_f32(vabs_f32(a), vabs_f32(an));
    float32x2_t margin;
    if (persp) {
        const float qn = q0 + dq * (float)count;
        // (Also false for NaNs.)
        if (!(q0 > 1e-6f && qn > 1e-6f && q0 < 1e30f && qn < 1e30f)) return true;
        const float qmin = q0 < qn ? q0 : qn, qmax = q0 < qn ? qn : q0;
        margin = vmul_n_f32(vadd_f32(vmul_f32(size, big), vdup_n_f32(16000.0f * qmax)),
                            (1.0f / 65536.0f) / qmin);
    } else {
        // Steps of at most 1024 texels: no piece's positions wrap.
        const uint32x2_t small = vcalt_f32(vmul_f32(da, size), vdup_n_f32(1024.0f));
        if ((vget_lane_u32(small, 0) & vget_lane_u32(small, 1)) == 0) return true;
        margin = vmul_n_f32(vmul_f32(size, big), 1.0f / 65536.0f);
    }
    margin = vadd_f32(margin, vdup_n_f32(nearest ? 0.5f : 1.0f));
    {
        const uint32x2_t fits = vclt_f32(margin, vdup_n_f32(64.0f));
        if ((vget_lane_u32(fits, 0) & vget_lane_u32(fits, 1)) == 0) return true;
    }
    const int32x2_t top = vset_lane_s32(d.height - 1, vdup_n_s32(d.width - 1), 1);
    const BandReach& r = *d.reach;
    // floor(x) for |x| below 17,000 (the positions' limit and the margin) by
    // truncating x + 32768; the sum's rounding (below 2^-8) may give the
    // next integer, which the margin's half texel to spare covers.
    const auto floor2 = [](float32x2_t x) __attribute__((always_inline)) {
        return vsub_s32(vcvt_s32_f32(vadd_f32(x, vdup_n_f32(32768.0f))), vdup_n_s32(32768));
    };
    // Whether positions between p0 and p1 may read a reached texel (the
    // bilinear filter's margin of half a texel is in `margin`: its columns
    // floor(x - 0.5) and the next).
    const auto reaches = [&](float32x2_t p0, float32x2_t p1) __attribute__((always_inline)) {
        const int32x2_t zero = vdup_n_s32(0);
        int32x2_t lo = floor2(vsub_f32(vmin_f32(p0, p1), margin));
        int32x2_t hi = floor2(vadd_f32(vmax_f32(p0, p1), margin));
        lo = vmin_s32(vmax_s32(lo, zero), top);
        hi = vmin_s32(vmax_s32(hi, zero), top);
        const s32 x0 = vget_lane_s32(lo, 0), x1 = vget_lane_s32(hi, 0);
        s32 y = vget_lane_s32(lo, 1), y1 = vget_lane_s32(hi, 1);
        if (r.whole) {
            // Outside the box of reached texels nothing is reached.
            if (x1 < r.x0 || x0 > r.x1) return false;
            y = y > r.y0 ? y : r.y0;
            y1 = y1 < r.y1 ? y1 : r.y1;
            for (; y <= y1; y++)
                if (r.first[y] <= x1 && r.last[y] >= x0) return true;
            return false;
        }
        for (; y <= y1; y++)
            if (band_row_reached(d, y, x0, x1)) return true;
        return false;
    };
    const float32x2_t start = bound(0), end = bound(count);
    if (!reaches(start, end)) return false;
    if constexpr (!BAND_RUN_ENDS) return true;
    const s32 pieces = (count + BAND_PIECE - 1) / BAND_PIECE;
    if (pieces < 3) return true;
    // Leading pieces.
    float32x2_t p0 = start, p1;
    s32 first = 0;
    for (; first < pieces - 1; first++) {
        p1 = bound((first + 1) * BAND_PIECE);
        if (reaches(p0, p1)) break;
        p0 = p1;
    }
    // Trailing pieces (the last reached piece is at least `first`).
    s32 last = pieces - 1;
    p1 = end;
    for (; last > first; last--) {
        p0 = bound(last * BAND_PIECE);
        if (reaches(p0, p1)) break;
        p1 = p0;
    }
    if ((last + 1) * BAND_PIECE < count) *n = (last + 1) * BAND_PIECE;
    // The leading pieces' set-up steps (band_piece_start's ends).
    if (first > 0) {
        const float32x2_t flen = vcvt_f32_s32(vdup_n_s32(BAND_PIECE));
        for (s32 j = 0; j < first; j++) {
            f->zq = vaddq_f32(f->zq, vmulq_lane_f32(d.steps.zq, flen, 0));
            f->colour = vaddq_f32(f->colour, vmulq_lane_f32(d.steps.colour, flen, 0));
        }
        f->w = vdup_n_f32(0.0f);
        if (persp) {
            const float q_end = band_lane1(f->zq);
            f->w = vdup_n_f32(q_end > 1e-12f ? 1.0f / q_end : 0.0f);
        }
        *lead = first;
        *n -= first * BAND_PIECE;
    }
    return true;
}

// Whether the pixel at 16.16 (u, v) of a draw with both axes clamped
// reads a texel whose alpha is not the unreached alpha (with the bilinear
// filter, any of its four).
template <int TEX>
__attribute__((always_inline)) inline bool band_pixel_reached(const BandDraw& d, s32 u, s32 v) {
    constexpr bool nearest = TEX == BAND_TEX_NEAREST32 || TEX == BAND_TEX_NEAREST16;
    if constexpr (!nearest) {
        u = (s32)((u32)u - 32768u);
        v = (s32)((u32)v - 32768u);
    }
    const s32 x = u >> 16, y = v >> 16, w1 = d.width - 1, h1 = d.height - 1;
    const s32 x0 = x < 0 ? 0 : x > w1 ? w1 : x, y0 = y < 0 ? 0 : y > h1 ? h1 : y;
    const s32 x1 = nearest ? x0 : (x + 1 < 0 ? 0 : x + 1 > w1 ? w1 : x + 1);
    const s32 y1 = nearest ? y0 : (y + 1 < 0 ? 0 : y + 1 > h1 ? h1 : y + 1);
    return band_row_reached(d, y0, x0, x1) || band_row_reached(d, y1, x0, x1);
}

// Whether every pixel of a piece of the general 32-bit form reads its
// 2 x 2 block directly (both its columns and rows within the texture, as
// the bounds say): its positions' ends within the 32-bit range and the
// block's first column and row of both ends below the bounds.
inline bool band_piece_inside(const BandDraw& d, int32x4_t tex, s32 len) {
    s32 at[4];
    const u32 bound[2] = {d.bound_s, d.bound_t};
    vst1q_s32(at, tex);
    for (int k = 0; k < 2; k++) {
        const s32 first = at[2 * k];
        s32 span, last;
        if (__builtin_mul_overflow(at[2 * k + 1], len - 1, &span) ||
            __builtin_add_overflow(first, span, &last))
            return false;
        // floor((x - 32768) / 65536) within 32 bits.
        const s32 c0 = ((first >> 1) - 16384) >> 15, c1 = ((last >> 1) - 16384) >> 15;
        if ((u32)c0 >= bound[k] || (u32)c1 >= bound[k]) return false;
    }
    return true;
}

// The filtered texels of a pair of the general 32-bit form whose blocks
// are read directly: each pixel's two rows of two texels by one load each.
__attribute__((always_inline)) inline uint8x8_t band_fetch_pair_inside(const BandDraw& d, int32x4_t uv) {
    const int32x4_t i0 = vshrq_n_s32(uv, 16);  // x0, x0', y0, y0'
    const int32x2_t at = vmla_s32(vget_low_s32(i0), vget_high_s32(i0), d.wrap_width);
    const u32* t = (const u32*)d.texels;
    const u32* first = t + vget_lane_s32(at, 0);
    const u32* second = t + vget_lane_s32(at, 1);
    const uint32x2x2_t upper = vtrn_u32(vld1_u32(first), vld1_u32(second));
    const uint32x2x2_t lower = vtrn_u32(vld1_u32(first + d.width), vld1_u32(second + d.width));
    LeanPairTaps k;
    k.left = vreinterpret_u8_u32(upper.val[0]);
    k.right = vreinterpret_u8_u32(upper.val[1]);
    k.left1 = vreinterpret_u8_u32(lower.val[0]);
    k.right1 = vreinterpret_u8_u32(lower.val[1]);
    return lean_filter_pair<true>(k, uv);
}

// The blended loops that take pairs: the bilinear forms with the depth
// test and one combine.
template <int TEX, bool DEPTH_TEST, bool BLEND, int LOOP>
constexpr bool band_blend_pairs_form = BLEND && DEPTH_TEST && LOOP != BAND_LOOP_ANY &&
                                       TEX != BAND_TEX_NONE && TEX != BAND_TEX_NEAREST32 &&
                                       TEX != BAND_TEX_NEAREST16;

// The blended loops' pixels [i, count) two at a time, from the first
// pixel's position, depth (pos: u, v, depth) and shade (acc): each pixel
// as the single step draws it (texel, inverted alpha, combine, alpha, the
// coverage level, the blend over the stored word), the pair's texels,
// combine, alpha and blend on the eight byte lanes. A pair over a cleared
// depth with the backdrop test takes each pixel's test of the backdrop
// apart. Returns the index of a last odd pixel (count when none), pos and
// acc stepped to it.
template <int TEX, int LOOP, int LANES, bool INSIDE = false>
__attribute__((always_inline)) inline s32 band_blend_pairs(const BandDraw& d, const BandPairLanes& p,
                                                           u32* cp, u16* dp, s32 i, s32 count,
                                                           int32x4_t* pos_io, int32x4_t pos_inc,
                                                           int32x4_t* acc_io, int32x4_t acc_step) {
    const int32x4_t pos_inc2 = vaddq_s32(pos_inc, pos_inc), acc_step2 = vaddq_s32(acc_step, acc_step);
    const auto both = [](uint8x8_t x) {
        return vreinterpret_u8_u32(vdup_lane_u32(vreinterpret_u32_u8(x), 0));
    };
    const uint8x8_t aot = both(d.alpha_or_texel), aos = both(d.alpha_or_shade);
    const uint8x8_t invert = vreinterpret_u8_u32(vdup_n_u32((u32)d.alpha_invert << 24));
    const uint8x8_t opaque = vreinterpret_u8_u32(vdup_n_u32(0xFF000000u));
    const uint8x8_t spread = vcreate_u8(0x0707070703030303ull);
    const int32x2_t bias = vdup_n_s32(-32768);
    const s32 decal = d.decal, level = d.coverage_level;
    int32x4_t pos = *pos_io, acc = *acc_io;
    for (; i + 1 < count; i += 2) {
        const int32x4_t here = pos, next = vaddq_s32(pos, pos_inc);
        const int32x4_t shade0 = acc, shade1 = vaddq_s32(acc, acc_step);
        pos = vaddq_s32(pos, pos_inc2);
        acc = vaddq_s32(acc, acc_step2);
        const s32 z0 = lean_depth16(vgetq_lane_s32(here, 2)), z1 = lean_depth16(vgetq_lane_s32(next, 2));
        const bool pass0 = (s32)dp[i] + decal >= z0, pass1 = (s32)dp[i + 1] + decal >= z1;
        if (!pass0 && !pass1) continue;
        // {u0, u1, v0, v1}, biased by half a texel.
        const int32x2x2_t uv2 = vtrn_s32(vget_low_s32(here), vget_low_s32(next));
        const int32x4_t uv = vcombine_s32(vadd_s32(uv2.val[0], bias), vadd_s32(uv2.val[1], bias));
        uint8x8_t tx;
        if constexpr (INSIDE)
            tx = veor_u8(band_fetch_pair_inside(d, uv), invert);
        else
            tx = veor_u8(band_fetch_pair<TEX, LANES>(d, p, uv), invert);
        const uint8x8_t sh =
            vqmovn_u16(vcombine_u16(vqshrun_n_s32(shade0, 16), vqshrun_n_s32(shade1, 16)));
        uint8x8_t c, a;
        if constexpr (LOOP == BAND_LOOP_MODULATE) {
            c = lean_div255(vmull_u8(vorr_u8(tx, aot), vorr_u8(sh, aos)));
            a = c;
        } else {
            c = LOOP == BAND_LOOP_TEXEL ? tx : sh;
            a = lean_div255(vmull_u8(vorr_u8(tx, aot), vorr_u8(sh, aos)));
        }
        const s32 a0 = vget_lane_u8(a, 3), a1 = vget_lane_u8(a, 7);
        const bool write0 = pass0 && a0 >= level, write1 = pass1 && a1 >= level;
        if (!write0 && !write1) continue;
        // A blend by 255 gives the colour itself.
        const uint32x2_t stored = vld1_u32(cp + i);
        uint8x8_t out = lean_mix255(c, vreinterpret_u8_u32(stored), vtbl1_u8(a, spread));
        if (d.backdrop_test && (dp[i] == 0xFFFF || dp[i + 1] == 0xFFFF)) {
            const u32 word[2] = {vget_lane_u32(stored, 0), vget_lane_u32(stored, 1)};
            const s32 alpha[2] = {a0, a1}, z[2] = {z0, z1};
            const bool write[2] = {write0, write1};
            const uint32x2_t cw = vreinterpret_u32_u8(vorr_u8(c, opaque));
            uint32x2_t ow = vreinterpret_u32_u8(vorr_u8(out, opaque));
            for (s32 k = 0; k < 2; k++) {
                if (!write[k]) continue;
                if (alpha[k] < 255 && dp[i + k] == 0xFFFF &&
                    (word[k] & (u32)d.backdrop_mask) == (u32)d.backdrop) {
                    if (d.edge_record)
                        gfx_soft_record_edge_pixel(&cp[i + k], (u8)alpha[k],
                                                   d.depth_write ? (u16)z[k] : (u16)0xFFFF);
                    cp[i + k] = k == 0 ? vget_lane_u32(cw, 0) : vget_lane_u32(cw, 1);
                } else {
                    cp[i + k] = k == 0 ? vget_lane_u32(ow, 0) : vget_lane_u32(ow, 1);
                }
                if (d.depth_write) dp[i + k] = (u16)z[k];
            }
            continue;
        }
        const uint32x2_t w = vreinterpret_u32_u8(vorr_u8(out, opaque));
        if (write0 && write1) {
            vst1_u32(cp + i, w);
            if (d.depth_write) {
                dp[i] = (u16)z0;
                dp[i + 1] = (u16)z1;
            }
        } else if (write0) {
            vst1_lane_u32(cp + i, w, 0);
            if (d.depth_write) dp[i] = (u16)z0;
        } else {
            vst1_lane_u32(cp + i + 1, w, 1);
            if (d.depth_write) dp[i + 1] = (u16)z1;
        }
    }
    *pos_io = pos;
    *acc_io = acc;
    return i;
}

template <int TEX, bool DEPTH_TEST, bool BLEND, int LOOP, int PERSP = -1, bool NEARW = false>
__attribute__((always_inline)) inline void band_fast_run(const BandDraw& d, const BandPairLanes& p,
                                                         const SoftFixedTriangle* tri, u32* cp,
                                                         u16* dp, s32 n, const BandLanes& f) {
    constexpr bool textured = TEX != BAND_TEX_NONE;
    BandLanes lanes = f;
    constexpr bool nearest = TEX == BAND_TEX_NEAREST32 || TEX == BAND_TEX_NEAREST16;
    // The forms whose draws may clamp both axes (those that skip texels of
    // no reach).
    constexpr bool clampable = textured && TEX != BAND_TEX_WRAP32 && TEX != BAND_TEX_WRAP16;
    const s32 z_step = tri->dz_dx_fixed;
    const int32x4_t z_lanes = vsetq_lane_s32(z_step, vdupq_n_s32(0), 1);
    const s32 decal = d.decal;
    const u8 combine = d.combine;
    const uint8x8_t invert = vreinterpret_u8_u32(vdup_n_u32((u32)d.alpha_invert << 24));
    // The pieces at the run's ends that reach no texel of the draw's alpha
    // are left out before they are set up.
    if constexpr (BLEND && clampable) {
        if (d.skip_unreached) {
            s32 lead;
            if (!band_run_reach<TEX>(d, tri, &lanes, &lead, &n)) return;
            cp += lead * BAND_PIECE;
            dp += lead * BAND_PIECE;
        }
    }
    while (n > 0) {
        const s32 len = n < BAND_PIECE ? n : BAND_PIECE;
        constexpr bool pairs = band_pairs<TEX, DEPTH_TEST, BLEND, LOOP>;
        // With the pair loop a piece wholly behind the stored depths draws
        // nothing.
        const BandPiece piece = band_piece_start<pairs, pairs, PERSP, NEARW>(tri, d.steps, &lanes, len, textured, &p.flags,
                                                        pairs ? dp : nullptr, decal, len == n);
        if ((pairs && piece.hidden) ||
            (BLEND && clampable && d.skip_unreached && band_piece_unreached<TEX>(d, piece.tex, len))) {
            cp += len;
            dp += len;
            n -= len;
            continue;
        }
        s32 u = vgetq_lane_s32(piece.tex, 0), v = vgetq_lane_s32(piece.tex, 2);
        const s32 du = vgetq_lane_s32(piece.tex, 1), dv = vgetq_lane_s32(piece.tex, 3);
        u32 zq_fixed = (u32)piece.zf;
        int32x4_t acc, acc_step;
        band_piece_shade(piece, d.flat, d.flat_shade, &acc, &acc_step);
        if constexpr (band_pairs<TEX, DEPTH_TEST, BLEND, LOOP>) {
            band_pair_piece<TEX, LOOP>(d, p, cp, dp, len, piece.tex, (s32)zq_fixed, z_step, acc,
                                       acc_step);
            cp += len;
            dp += len;
            n -= len;
            continue;
        }
        bool inside = false;
        if (nearest && d.nearin) {
            const s64 ue = (s64)u + (s64)du * (len - 1), ve = (s64)v + (s64)dv * (len - 1);
            const s64 wl = (s64)d.width * 65536, hl = (s64)d.height * 65536;
            inside = u >= 0 && u < wl && ue >= 0 && ue < wl && v >= 0 && v < hl && ve >= 0 && ve < hl;
        }

        // With the depth test, texture position and depth step together:
        // lanes u, v, depth.
        int32x4_t pos = vdupq_n_s32(0), pos_inc = pos;
        s32 count = len;
        if constexpr (DEPTH_TEST) {
            // {u, du, v, dv} and {depth, depth step, 0, 0} unzipped.
            const int32x4x2_t unzipped = vuzpq_s32(piece.tex, vsetq_lane_s32((s32)zq_fixed, z_lanes, 0));
            pos = unzipped.val[0];
            pos_inc = unzipped.val[1];
            // A piece wholly behind the stored depths draws nothing: without
            // a wrap inside it the nearest depth is at one of its ends.
            const s64 z_last = (s64)(s32)zq_fixed + (s64)z_step * (len - 1);
            if (z_last == (s64)(s32)z_last) {
                const s32 a = lean_depth16((s32)zq_fixed), b = lean_depth16((s32)z_last);
                if (band_depth_max(dp, len) + decal < (a < b ? a : b)) count = 0;
            }
        }
        // The pixels at either end of the piece that read no texel its
        // alpha can reach are left out (none of them would be written).
        s32 first = 0;
        if constexpr (BLEND && clampable) {
            if (d.skip_unreached && count > 0) {
                const auto reached = [&](s32 i) __attribute__((always_inline)) {
                    return band_pixel_reached<TEX>(d, (s32)((u32)u + (u32)du * (u32)i),
                                                   (s32)((u32)v + (u32)dv * (u32)i));
                };
                while (first < count && !reached(first)) first++;
                while (count > first && !reached(count - 1)) count--;
                if (first > 0 && first < count) {
                    if constexpr (DEPTH_TEST) {
                        pos = vmlaq_n_s32(pos, pos_inc, first);
                    } else {
                        u = (s32)((u32)u + (u32)du * (u32)first);
                        v = (s32)((u32)v + (u32)dv * (u32)first);
                    }
                    acc = vmlaq_n_s32(acc, acc_step, first);
                }
            }
        }
        // The blended loops of the bilinear forms with the depth test and
        // one combine take pairs.
        if constexpr (band_blend_pairs_form<TEX, DEPTH_TEST, BLEND, LOOP>) {
            // (A piece of the general 32-bit form wholly inside its
            // texture reads its blocks directly.)
            if (TEX == BAND_TEX_GENERAL32 && band_piece_inside(d, piece.tex, len))
                first = band_blend_pairs<TEX, LOOP, BAND_LANES_NONE, true>(d, p, cp, dp, first, count,
                                                                           &pos, pos_inc, &acc, acc_step);
            else if (band_has_lanes<TEX> && p.lanes)
                first = band_blend_pairs<TEX, LOOP, band_has_lanes<TEX>>(d, p, cp, dp, first, count,
                                                                         &pos, pos_inc, &acc, acc_step);
            else
                first = band_blend_pairs<TEX, LOOP, BAND_LANES_NONE>(d, p, cp, dp, first, count, &pos,
                                                                     pos_inc, &acc, acc_step);
        }
        for (s32 i = first; i < count; i++) {
            s32 zq = 0, pu, pv;
            uint8x8_t sh;
            if constexpr (DEPTH_TEST) {
                // A pixel behind the stored depth costs the steps and the test.
                const int32x4_t here = pos, shade_here = acc;
                acc = vaddq_s32(acc, acc_step);
                pos = vaddq_s32(pos, pos_inc);
                zq = lean_depth16(vgetq_lane_s32(here, 2));
                if ((s32)dp[i] + decal < zq) continue;
                pu = vgetq_lane_s32(here, 0);
                pv = vgetq_lane_s32(here, 1);
                // Keeps the texel addressing below the test: hoisted above
                // it, the compiler spends it on every hidden pixel.
                asm("" : "+r"(pu), "+r"(pv));
                sh = lean_shade(shade_here);
            } else {
                sh = lean_shade(acc);
                pu = u;
                pv = v;
                acc = vaddq_s32(acc, acc_step);
                u = (s32)((u32)u + (u32)du);
                v = (s32)((u32)v + (u32)dv);
            }

            // The alpha source as one product: div255(A * B) with A the
            // texel's alpha or 255, B the shade's or 255 (div255(255 * x)
            // is x). The modulate loop takes it from its own product.
            uint8x8_t tx = sh, c = sh;
            const uint8x8_t alpha_a = vorr_u8(tx, d.alpha_or_texel);
            uint8x8_t alpha_of = sh;
            if constexpr (textured) {
                tx = band_fetch<TEX>(d, pu, pv, inside);
                // (An inverted texel alpha takes only the blending loops
                // that decide the combine per pixel or test the depth.)
                if constexpr (BLEND && (LOOP == BAND_LOOP_SHADE || LOOP == BAND_LOOP_ANY || DEPTH_TEST))
                    tx = veor_u8(tx, invert);
                if constexpr (LOOP == BAND_LOOP_TEXEL) {
                    c = tx;
                } else if constexpr (LOOP == BAND_LOOP_MODULATE) {
                    c = BLEND ? lean_div255(vmull_u8(vorr_u8(tx, d.alpha_or_texel),
                                                     vorr_u8(sh, d.alpha_or_shade)))
                              : lean_div255(vmull_u8(tx, sh));
                    alpha_of = c;
                } else if constexpr (LOOP == BAND_LOOP_ANY) {
                    const uint8x8_t tc = d.alpha_as_colour ? vdup_lane_u8(tx, 3) : tx;
                    switch (combine) {
                    case BAND_COMBINE_SHADE: c = sh; break;
                    case BAND_COMBINE_TEXEL: c = tc; break;
                    case BAND_COMBINE_MODULATE: c = lean_div255(vmull_u8(tc, sh)); break;
                    default: c = vqadd_u8(tc, sh); break;
                    }
                }
            }

            const bool fog = LOOP == BAND_LOOP_ANY && d.fog_on;
            if (fog) c = lean_mix255(d.fog, c, vdup_lane_u8(sh, 3));
            if constexpr (BLEND) {
                s32 alpha;
                if constexpr (LOOP == BAND_LOOP_MODULATE && textured) {
                    alpha = vget_lane_u8(alpha_of, 3);
                } else {
                    const uint8x8_t a = textured ? vorr_u8(tx, d.alpha_or_texel) : alpha_a;
                    alpha = vget_lane_u8(lean_div255(vmull_u8(a, vorr_u8(sh, d.alpha_or_shade))), 3);
                }
                if (fog && d.fog_mode >= 0) {
                    const s32 ta = textured ? vget_lane_u8(tx, 3) : 0;
                    const s32 fm = d.fog_mode;
                    alpha = d.alpha == BAND_ALPHA_SHADE || ta == 255 ? fm : gfx_soft_div255(ta * fm);
                }
                if (d.coverage_level > alpha) continue;
                if (alpha < 255) {
                    const u32 stored = cp[i];
                    if (d.backdrop_test && dp[i] == 0xFFFF &&
                        (stored & (u32)d.backdrop_mask) == (u32)d.backdrop) {
                        if (d.edge_record) {
                            const u16 written = (DEPTH_TEST && d.depth_write) ? (u16)zq : (u16)0xFFFF;
                            gfx_soft_record_edge_pixel(&cp[i], (u8)alpha, written);
                        }
                    } else {
                        c = lean_mix255(c, lean_word(stored), vdup_n_u8((u8)alpha));
                    }
                }
            }
            lean_store(cp + i, c);
            if (DEPTH_TEST && d.depth_write) dp[i] = (u16)zq;
        }
        cp += len;
        dp += len;
        n -= len;
    }
}

// A piece of the pair loops as its set-up leaves it for drawing.
struct BandPairPiece {
    int32x4_t tex;              // u, du, v, dv
    int32x4_t acc, acc_step;    // shade: blue, green, red, alpha
    u32* cp;
    u16* dp;
    s32 z;
    s32 len;
};

// Per axis, whether the positions a + j * da (16.16, lanes s and t of
// tex = {a, da, ...}, j = 0 .. len: a piece's pixels and the pair step's lane
// past an odd last one), biased by half a texel, all lie on one side of the
// texel coordinates [0, high]: all below 0 (each pixel's two coordinates
// then limited to 0) or all from high on (both limited to high). Steps
// below 2^26 keep every position inside the 32-bit range (|a| <= 16000
// texels), so no lane wraps. Returns BAND_BEYOND_S | BAND_BEYOND_T by the
// axes that are.
enum : u32 { BAND_BEYOND_S = 1, BAND_BEYOND_T = 2 };

__attribute__((always_inline)) inline u32 band_beyond_texture(int32x4_t tex, s32 len,
                                                              int32x2_t high16) {
    const int32x2x2_t at = vuzp_s32(vget_low_s32(tex), vget_high_s32(tex));  // {a}, {da}
    const int32x2_t first = vadd_s32(at.val[0], vdup_n_s32(-32768));
    const int32x2_t last = vmla_s32(first, at.val[1], vdup_n_s32(len));
    const uint32x2_t small =
        vclt_u32(vreinterpret_u32_s32(vadd_s32(at.val[1], vdup_n_s32(1 << 26))), vdup_n_u32(1u << 27));
    const uint32x2_t below = vclt_s32(vmax_s32(first, last), vdup_n_s32(0));
    const uint32x2_t above = vcge_s32(vmin_s32(first, last), high16);
    const uint32x2_t ok = vand_u32(vand_u32(small, vorr_u32(below, above)),
                                   (uint32x2_t){BAND_BEYOND_S, BAND_BEYOND_T});
    return vget_lane_u32(vorr_u32(ok, vrev64_u32(ok)), 0);
}

// Pieces set up before a pass draws them.
static const s32 BAND_PAIR_PIECES = 128;

// The drawing pass: every piece by the pair loop of one depth write and
// addressing.
template <int TEX, int LOOP, int WRITE, int LANES>
__attribute__((noinline)) void band_pair_pieces(const BandDraw& draw, const BandPairLanes& lanes,
                                                const BandPairPiece* pieces, s32 count,
                                                s32 z_step) {
    // Copies that the pixel stores cannot change.
    const BandDraw d = draw;
    const BandPairLanes p = lanes;
    const int32x4_t odd = (int32x4_t){0, -1, 0, -1};
    const int32x2_t z2_step = vdup_n_s32((s32)((u32)z_step * 2u));
    for (s32 k = 0; k < count; k++) {
        const BandPairPiece& q = pieces[k];
        // {u, u, v, v} and {du, du, dv, dv}; the second pixel one step on,
        // both biased by half a texel.
        const int32x4x2_t spread = vtrnq_s32(q.tex, q.tex);
        const int32x4_t uv = vaddq_s32(vaddq_s32(spread.val[0], vandq_s32(spread.val[1], odd)),
                                       vdupq_n_s32(-32768));
        const int32x4_t uv_step = vaddq_s32(spread.val[1], spread.val[1]);
        const int32x2_t z2 = vset_lane_s32((s32)((u32)q.z + (u32)z_step), vdup_n_s32(q.z), 1);
        const int32x4_t shade1 = vaddq_s32(q.acc, q.acc_step);
        const int32x4_t shade_step = vaddq_s32(q.acc_step, q.acc_step);
        if constexpr (LANES == BAND_LANES_CLAMPED && LOOP != BAND_LOOP_SHADE) {
            // A piece whose texel coordinates all lie beyond the texture's
            // sides on both axes filters one texel throughout; on one axis,
            // each pixel's one column or one row.
            const u32 beyond = band_beyond_texture(q.tex, q.len, p.high16);
            if (beyond == (BAND_BEYOND_S | BAND_BEYOND_T)) {
                // Column 0 or the last, row 0 or the last, by the side the
                // first pixel lies on (every pixel lies there).
                const s32 c = vgetq_lane_s32(uv, 0) < 0 ? 0 : d.width - 1;
                const s32 r = vgetq_lane_s32(uv, 2) < 0 ? 0 : d.height - 1;
                const u16 t = ((const u16*)d.texels)[r * d.width + c];
                const uint8x8_t texel = band_widen_four16(vdup_n_u16(t)).val[0];
                band_pair_loop<TEX, LOOP, WRITE, LANES, BAND_TAPS_ONE>(
                    d, p, q.cp, q.dp, q.len, uv, uv_step, z2, z2_step, q.acc, shade1, shade_step,
                    texel);
                continue;
            }
            if (beyond == BAND_BEYOND_S) {
                band_pair_loop<TEX, LOOP, WRITE, LANES, BAND_TAPS_COLUMN>(
                    d, p, q.cp, q.dp, q.len, uv, uv_step, z2, z2_step, q.acc, shade1, shade_step);
                continue;
            }
            if (beyond == BAND_BEYOND_T) {
                band_pair_loop<TEX, LOOP, WRITE, LANES, BAND_TAPS_ROW>(
                    d, p, q.cp, q.dp, q.len, uv, uv_step, z2, z2_step, q.acc, shade1, shade_step);
                continue;
            }
        }
        if constexpr (TEX == BAND_TEX_WRAP32 && LANES == BAND_LANES_ON && LOOP != BAND_LOOP_SHADE) {
            // No pixel's left column the last one (the pair step's lane past
            // an odd last pixel included): no pair asks.
            if (lean_run_inside(d.mask_s, vgetq_lane_s32(uv, 0), vgetq_lane_s32(q.tex, 1),
                                q.len + 1)) {
                band_pair_loop<TEX, LOOP, WRITE, LANES, BAND_TAPS_INSIDE>(
                    d, p, q.cp, q.dp, q.len, uv, uv_step, z2, z2_step, q.acc, shade1, shade_step);
                continue;
            }
        }
        band_pair_loop<TEX, LOOP, WRITE, LANES>(d, p, q.cp, q.dp, q.len, uv, uv_step, z2, z2_step,
                                                q.acc, shade1, shade_step);
    }
}

template <int TEX, int LOOP>
using BandPairPass = void (*)(const BandDraw&, const BandPairLanes&, const BandPairPiece*, s32, s32);

// The drawing pass of a draw: the textured loops with the addressing in
// lanes get their own forms.
template <int TEX, int LOOP>
BandPairPass<TEX, LOOP> band_pair_pass(const BandDraw& d, const BandPairLanes& p) {
    if (band_has_lanes<TEX> && p.lanes) {
        if constexpr (TEX == BAND_TEX_GENERAL16) {
            if (p.clamped) {
                if (d.depth_write) return band_pair_pieces<TEX, LOOP, 1, BAND_LANES_CLAMPED>;
                return band_pair_pieces<TEX, LOOP, 0, BAND_LANES_CLAMPED>;
            }
        }
        if (d.depth_write) return band_pair_pieces<TEX, LOOP, 1, band_has_lanes<TEX>>;
        return band_pair_pieces<TEX, LOOP, 0, band_has_lanes<TEX>>;
    }
    return band_pair_pieces<TEX, LOOP, 2, false>;
}

// Whether a draw's fixed-point steps along a row are zero: the depth's and
// (unless flat, or stepped by the piece with perspective) the shade's. Only
// such a draw can have runs of one colour (band_run_constant).
inline bool band_steps_flat(const SoftFixedTriangle* tri, const BandPieceFlags& flags, bool flat) {
    if (tri->dz_dx_fixed != 0) return false;
    if (flat || flags.persp_shade) return true;
    const uint32x4_t c = vreinterpretq_u32_s32(vld1q_s32(tri->colour_dx_fixed));
    const uint32x2_t folded = vorr_u32(vget_low_u32(c), vget_high_u32(c));
    return (vget_lane_u32(folded, 0) | vget_lane_u32(folded, 1)) == 0;
}

// Whether every piece of a run is its first piece again: the first piece
// (set up from `before`, leaving `after`) steps neither its texture
// coordinates nor its shade, and its set-up left the interpolants as they
// were (their gradients too small to move them). Each later piece then
// starts from the same values (a shorter last one too: its smaller sums
// round to the same values), so every pixel of the run gets one colour and
// one depth.
__attribute__((always_inline)) inline bool band_run_constant(const BandLanes& before,
                                                             const BandLanes& after,
                                                             const BandPiece& piece,
                                                             int32x4_t acc_step, bool flat) {
    uint32x4_t diff = vceqq_u32(vreinterpretq_u32_f32(before.zq), vreinterpretq_u32_f32(after.zq));
    if (!flat)
        diff = vandq_u32(diff, vceqq_u32(vreinterpretq_u32_f32(before.colour),
                                         vreinterpretq_u32_f32(after.colour)));
    const uint32x2_t w = vceq_u32(vreinterpret_u32_f32(before.w), vreinterpret_u32_f32(after.w));
    uint32x2_t same = vand_u32(vand_u32(vget_low_u32(diff), vget_high_u32(diff)), w);
    // The steps: du, dv (lanes 1 and 3 of tex) and the shade's.
    const uint32x4_t steps = vorrq_u32(vreinterpretq_u32_s32(acc_step),
                                       vandq_u32(vreinterpretq_u32_s32(piece.tex),
                                                 (uint32x4_t){0, ~0u, 0, ~0u}));
    const uint32x2_t moved = vorr_u32(vget_low_u32(steps), vget_high_u32(steps));
    same = vand_u32(same, vceq_u32(moved, vdup_n_u32(0)));
    return (vget_lane_u32(same, 0) & vget_lane_u32(same, 1)) != 0;
}

// A run of one colour and one depth: each pixel whose stored depth passes
// the pair loops' test (stored >= depth - the draw's tolerance, limited at
// 0) takes the colour, and the depth when the draw writes it; eight pixels
// a step, then the rest one by one.
__attribute__((noinline)) void band_fill_run(u32* cp, u16* dp, s32 n, u32 colour, u16 z16,
                                             u16 limit, bool write) {
    s32 i = 0;
    const uint16x8_t lim = vdupq_n_u16(limit), z = vdupq_n_u16(z16);
    const uint32x4_t c = vdupq_n_u32(colour);
    for (; i + 8 <= n; i += 8) {
        const uint16x8_t stored = vld1q_u16(dp + i);
        const uint16x8_t pass = vcgeq_u16(stored, lim);
        const uint64x2_t folded = vreinterpretq_u64_u16(pass);
        const u64 all = vgetq_lane_u64(folded, 0) & vgetq_lane_u64(folded, 1);
        if (all == ~0ull) {
            vst1q_u32(cp + i, c);
            vst1q_u32(cp + i + 4, c);
            if (write) vst1q_u16(dp + i, z);
            continue;
        }
        const uint32x4_t lo = vmovl_u16(vget_low_u16(pass)), hi = vmovl_u16(vget_high_u16(pass));
        const uint32x4_t lo_mask = vreinterpretq_u32_s32(vshrq_n_s32(vreinterpretq_s32_u32(vshlq_n_u32(lo, 16)), 16));
        const uint32x4_t hi_mask = vreinterpretq_u32_s32(vshrq_n_s32(vreinterpretq_s32_u32(vshlq_n_u32(hi, 16)), 16));
        vst1q_u32(cp + i, vbslq_u32(lo_mask, c, vld1q_u32(cp + i)));
        vst1q_u32(cp + i + 4, vbslq_u32(hi_mask, c, vld1q_u32(cp + i + 4)));
        if (write) vst1q_u16(dp + i, vbslq_u16(pass, z, stored));
    }
    for (; i < n; i++) {
        if (dp[i] < limit) continue;
        cp[i] = colour;
        if (write) dp[i] = z16;
    }
}

// The pair loops' rows in two passes, so that each keeps its own constants
// in registers: the runs of up to BAND_BATCH rows found, their pieces set up
// (those wholly behind the stored depths left out), then drawn.
// PERSP and NEARW: the perspective forms and the near-w guard of the draw
// (band_piece_start).
template <int TEX, int LOOP, int PERSP, bool NEARW, bool STEPS_FLAT>
s32 band_pair_rows_form(const BandDraw& d, const BandPairLanes& p, const SoftFixedTriangle* tri,
                        s32 first_row, s32 end_row) {
    constexpr bool textured = TEX != BAND_TEX_NONE;
    const BandPairPass<TEX, LOOP> pass = band_pair_pass<TEX, LOOP>(d, p);
    const s32 z_step = tri->dz_dx_fixed;
    const s32 decal = d.decal;
    u32* const colour = tri->colour;
    u16* const depth = tri->depth;
    const int32x4_t flat = d.flat_shade;
    // Copies that the pieces' stores cannot change.
    const BandSteps steps = d.steps;
    const BandPieceFlags flags = p.flags;
    const bool flat_draw = d.flat != 0;
    const u16 bias = (u16)(decal < 0xFFFF ? decal : 0xFFFF);
    BandRun runs[BAND_BATCH];
    BandPairPiece pieces[BAND_PAIR_PIECES];
    s32 drawn = 0;
    for (s32 y = first_row; y < end_row; y += BAND_BATCH) {
        const s32 last = end_row - y > BAND_BATCH ? y + BAND_BATCH : end_row;
        const s32 count = band_find_runs(tri, y, last, end_row, runs);
        s32 pieces_set = 0;
        for (s32 i = 0; i < count; i++) {
            BandLanes lanes = runs[i].f;
            s32 n = runs[i].n;
            drawn += n;
            u32* cp = colour + runs[i].index;
            u16* dp = depth + runs[i].index;
            // A run of one colour (its depth start inside the range, where
            // every piece's depth is the start's alone): the pixel of a
            // pair drawn over a scratch pair that passes, then filled.
            if (STEPS_FLAT && !lean_outside_depth_range(vdup_n_f32(vgetq_lane_f32(lanes.zq, 0)),
                                                        flags.nearw_span)) {
                BandLanes after = lanes;
                const BandPiece piece = band_piece_start<true, false, PERSP, NEARW>(
                    tri, steps, &after, n < BAND_PIECE ? n : BAND_PIECE, textured, &flags);
                BandPairPiece q;
                band_piece_shade(piece, flat_draw, flat, &q.acc, &q.acc_step);
                if (band_run_constant(lanes, after, piece, q.acc_step, flat_draw)) {
                    u32 scratch_colour[2] = {0, 0};
                    u16 scratch_depth[2] = {0xFFFF, 0xFFFF};
                    q.tex = piece.tex;
                    q.cp = scratch_colour;
                    q.dp = scratch_depth;
                    q.z = piece.zf;
                    q.len = 2;
                    pass(d, p, &q, 1, 0);
                    const u16 z16 = vget_lane_u16(vqshrun_n_s32(vdupq_n_s32(piece.zf), 8), 0);
                    const u16 limit = z16 > bias ? (u16)(z16 - bias) : 0;
                    band_fill_run(cp, dp, n, scratch_colour[0], z16, limit, d.depth_write != 0);
                    continue;
                }
            }
            while (n > 0) {
                const s32 len = n < BAND_PIECE ? n : BAND_PIECE;
                // A piece wholly behind the stored depths draws nothing.
                const BandPiece piece = band_piece_start<true, true, PERSP, NEARW>(
                    tri, steps, &lanes, len, textured, &flags, dp, decal, len == n);
                if (!piece.hidden) {
                    BandPairPiece& q = pieces[pieces_set++];
                    q.tex = piece.tex;
                    band_piece_shade(piece, flat_draw, flat, &q.acc, &q.acc_step);
                    q.cp = cp;
                    q.dp = dp;
                    q.z = piece.zf;
                    q.len = len;
                    if (pieces_set == BAND_PAIR_PIECES) {
                        pass(d, p, pieces, pieces_set, z_step);
                        pieces_set = 0;
                    }
                }
                cp += len;
                dp += len;
                n -= len;
            }
        }
        if (pieces_set > 0) pass(d, p, pieces, pieces_set, z_step);
    }
    return drawn;
}

template <int TEX, int LOOP, bool STEPS_FLAT>
s32 band_pair_rows_flat(const BandDraw& d, const BandPairLanes& p, const SoftFixedTriangle* tri,
                        s32 first_row, s32 end_row) {
    // Without the near-w guard, one form that asks.
    if (vget_lane_u32(p.flags.nearw_span, 0) == 0)
        return band_pair_rows_form<TEX, LOOP, -1, false, STEPS_FLAT>(d, p, tri, first_row, end_row);
    if (p.flags.persp_shade) return band_pair_rows_form<TEX, LOOP, 2, true, STEPS_FLAT>(d, p, tri, first_row, end_row);
    if (p.flags.persp) return band_pair_rows_form<TEX, LOOP, 1, true, STEPS_FLAT>(d, p, tri, first_row, end_row);
    return band_pair_rows_form<TEX, LOOP, 0, true, STEPS_FLAT>(d, p, tri, first_row, end_row);
}

// The draws whose steps along a row are zero get the forms that look for
// runs of one colour.
template <int TEX, int LOOP>
s32 band_pair_rows(const BandDraw& d, const BandPairLanes& p, const SoftFixedTriangle* tri,
                   s32 first_row, s32 end_row) {
    if (band_steps_flat(tri, p.flags, d.flat != 0))
        return band_pair_rows_flat<TEX, LOOP, true>(d, p, tri, first_row, end_row);
    return band_pair_rows_flat<TEX, LOOP, false>(d, p, tri, first_row, end_row);
}

// A whole triangle's rows through one loop, the draw's constants held in a
// local copy that the pixel stores cannot change (the textured pair loops'
// passes take their own copies).
template <int TEX, bool DEPTH_TEST, bool BLEND, int LOOP>
s32 band_fast_rows(const BandDraw& draw, const SoftFixedTriangle* tri, s32 first_row,
                   s32 end_row) {
    u32* colour = tri->colour;
    u16* depth = tri->depth;
    if constexpr (band_pairs<TEX, DEPTH_TEST, BLEND, LOOP>) {
        const BandPairLanes p = band_pair_lanes<TEX>(draw, tri);
        // The textured pair loops' constants fill the registers: their
        // pieces are set up in a pass of their own.
        if constexpr (TEX != BAND_TEX_NONE) {
            return band_pair_rows<TEX, LOOP>(draw, p, tri, first_row, end_row);
        } else {
            // The untextured pairs: one loop per perspective form.
            const BandDraw d = draw;
            const auto rows = [&](auto persp, auto nearw) {
                return band_rows(tri, first_row, end_row, [&](s32 index, s32 n, const BandLanes& f) {
                    band_fast_run<TEX, DEPTH_TEST, BLEND, LOOP, decltype(persp)::value,
                                  decltype(nearw)::value>(d, p, tri, colour + index,
                                                          depth + index, n, f);
                });
            };
            if (vget_lane_u32(p.flags.nearw_span, 0) == 0)
                return rows(std::integral_constant<int, -1>{}, std::false_type{});
            if (p.flags.persp_shade) return rows(std::integral_constant<int, 2>{}, std::true_type{});
            if (p.flags.persp) return rows(std::integral_constant<int, 1>{}, std::true_type{});
            return rows(std::integral_constant<int, 0>{}, std::true_type{});
        }
    } else {
        const BandDraw d = draw;
        // (The addressing in lanes for the blended pairs.)
        BandPairLanes p = {};
        if constexpr (band_blend_pairs_form<TEX, DEPTH_TEST, BLEND, LOOP>) {
            p = band_pair_lanes<TEX>(draw, tri);
        }
        return band_rows(tri, first_row, end_row, [&](s32 index, s32 n, const BandLanes& f) {
            band_fast_run<TEX, DEPTH_TEST, BLEND, LOOP>(d, p, tri, colour + index, depth + index, n, f);
        });
    }
}

using BandRows = s32 (*)(const BandDraw&, const SoftFixedTriangle*, s32, s32);

template <int TEX, int LOOP>
constexpr BandRows band_fast_forms[2][2] = {  // [depth test][blend]
    {band_fast_rows<TEX, false, false, LOOP>, band_fast_rows<TEX, false, true, LOOP>},
    {band_fast_rows<TEX, true, false, LOOP>, band_fast_rows<TEX, true, true, LOOP>}};

template <int TEX>
constexpr const BandRows (*band_fast_loops[BAND_LOOPS])[2] = {
    band_fast_forms<TEX, BAND_LOOP_SHADE>, band_fast_forms<TEX, BAND_LOOP_TEXEL>,
    band_fast_forms<TEX, BAND_LOOP_MODULATE>, band_fast_forms<TEX, BAND_LOOP_ANY>};

// Untextured draws: the shade alone, or with fog.
constexpr const BandRows (*band_fast_untextured[BAND_LOOPS])[2] = {
    band_fast_forms<BAND_TEX_NONE, BAND_LOOP_SHADE>, band_fast_forms<BAND_TEX_NONE, BAND_LOOP_SHADE>,
    band_fast_forms<BAND_TEX_NONE, BAND_LOOP_SHADE>, band_fast_forms<BAND_TEX_NONE, BAND_LOOP_ANY>};

constexpr const BandRows (*const* band_fast_table[BAND_TEX_FORMS])[2] = {
    band_fast_untextured,                   band_fast_loops<BAND_TEX_WRAP32>,
    band_fast_loops<BAND_TEX_WRAP16>,       band_fast_loops<BAND_TEX_GENERAL32>,
    band_fast_loops<BAND_TEX_GENERAL16>,    band_fast_loops<BAND_TEX_NEAREST32>,
    band_fast_loops<BAND_TEX_NEAREST16>};

inline bool band_byte(s32 v) { return v >= 0 && v <= 255; }

// A textured draw's inverted alpha and, for a blended one, whether its
// loops skip the pieces that read only texels of no reach (the reach's
// fields are read only where skip_unreached is set).
__attribute__((noinline)) void band_alpha_choice(const SoftFixedTriangle* tri, BandDraw* d) {
    if (tri->alpha_inverse) d->alpha_invert = 0xFF;
    if (tri->use_alpha && tri->clamp_s != 0 && tri->clamp_t != 0 && tri->coverage_level > 0 &&
        d->alpha != BAND_ALPHA_SHADE) {
        d->unreached_alpha = tri->alpha_inverse ? 255 : 0;
        d->texels16_draw = tri->texels16;
        d->skip_unreached = tri->tex_width >= 1 && tri->tex_height >= 1 && tri->tex_width <= 32767 &&
                            tri->tex_height <= BAND_REACH_ROWS;
    }
}

// The specialised loop of a draw and its constants, or null when the draw
// needs band_draw_run (a second texture, the box filter, a lerp combine, the
// text loop, a fog outside the byte range, an inverted texel alpha).
BandRows band_fast_choice(const SoftFixedTriangle* tri, BandDraw* d) {
    const bool textured = tri->tex_entry != nullptr;
    if (textured && tri->second_entry != nullptr) return nullptr;
    // The box filter of HUD draws is decided per piece.
    if (textured && tri->hud_filter && !tri->bilinear && band_switch_on(gfx_soft_hud_filter_switch))
        return nullptr;
    // An inverted texel alpha that is also the colour keeps the per-pixel
    // form.
    if (textured && tri->alpha_inverse && tri->alpha_as_colour) return nullptr;
    const bool modulate_fast = textured && tri->modulate_fast && tri->depth_test;
    u8 combine;
    if (!textured || (!modulate_fast && !tri->texel_colour)) {
        combine = BAND_COMBINE_SHADE;
    } else if (modulate_fast) {
        combine = BAND_COMBINE_MODULATE;
    } else if (!tri->colour_combine) {
        combine = BAND_COMBINE_TEXEL;
    } else if (tri->lerp_to_shade || tri->lerp_to_constant) {
        return nullptr;
    } else {
        combine = tri->colour_add ? BAND_COMBINE_ADD : BAND_COMBINE_MODULATE;
    }
    if (tri->fog_on && (!band_byte(tri->fog_rgb[0]) || !band_byte(tri->fog_rgb[1]) ||
                        !band_byte(tri->fog_rgb[2]) || tri->fog_mode > 255))
        return nullptr;
    if (tri->flat)
        for (int k = 0; k < 4; k++)
            if (!band_byte(tri->flat_argb[k])) return nullptr;

    d->steps = band_steps(tri);
    d->texels = tri->texels;
    d->wide_high = gfx_soft_texel16_high;
    d->wide_low = gfx_soft_texel16_low;
    d->width = tri->tex_width;
    d->height = tri->tex_height;
    d->clamp_s = tri->clamp_s;
    d->clamp_t = tri->clamp_t;
    d->mask_s = tri->mask_s;
    d->mask_t = tri->mask_t;
    // (The bounds are read by the general texel forms only, set with them.)
    d->bound_s = d->bound_t = 0;
    d->decal = tri->decal_mode;
    d->coverage_level = tri->coverage_level;
    d->fog_mode = tri->fog_mode;
    d->backdrop = tri->backdrop;
    d->backdrop_mask = tri->backdrop_mask;
    // (The fog colour and a flat draw's shade are read only with fog and
    // when flat.)
    d->fog = vdup_n_u8(0);
    if (tri->fog_on)
        d->fog = lean_word((u32)(tri->fog_rgb[0] & 255) | (u32)(tri->fog_rgb[1] & 255) << 8 |
                           (u32)(tri->fog_rgb[2] & 255) << 16);
    d->combine = combine;
    d->alpha = !(textured && tri->alpha_from_texel) ? BAND_ALPHA_SHADE
               : !tri->alpha_modulate                ? BAND_ALPHA_TEXEL
                                                     : BAND_ALPHA_PRODUCT;
    d->alpha_as_colour = textured && !modulate_fast && tri->alpha_as_colour;
    const uint8x8_t byte3 = vcreate_u8(0x00000000FF000000ull), none = vdup_n_u8(0);
    d->alpha_or_texel = d->alpha == BAND_ALPHA_SHADE ? byte3 : none;
    d->alpha_or_shade = d->alpha == BAND_ALPHA_TEXEL ? byte3 : none;
    d->fog_on = tri->fog_on;
    d->depth_write = tri->depth_write;
    d->backdrop_test = tri->edge_flags == 0;
    d->edge_record = tri->edge_record;
    d->nearin = band_switch_on(gfx_soft_switches.option[GFX_SOFT_OPT_NEARIN]);
    d->flat = tri->flat;
    // (Its values bytes when flat.)
    d->flat_shade = vdupq_n_s32(0);
    if (tri->flat) {
        const u32 flat[4] = {(u32)tri->flat_argb[1] << 16, (u32)tri->flat_argb[2] << 16,
                             (u32)tri->flat_argb[3] << 16, (u32)tri->flat_argb[0] << 16};
        d->flat_shade = vreinterpretq_s32_u32(vld1q_u32(flat));
    }
    d->alpha_invert = 0;
    d->skip_unreached = 0;
    if (textured && (tri->alpha_inverse || (tri->use_alpha && tri->clamp_s != 0))) band_alpha_choice(tri, d);

    int form = BAND_TEX_NONE;
    if (textured) {
        const int narrow = tri->texels16 ? 1 : 0;
        if (!tri->bilinear)
            form = BAND_TEX_NEAREST32 + narrow;
        else if (!tri->clamp_s && !tri->clamp_t && tri->mask_s >= 0 && tri->mask_t >= 0)
            form = BAND_TEX_WRAP32 + narrow;
        else {
            form = BAND_TEX_GENERAL32 + narrow;
            d->bound_s = band_identity_bound(tri->tex_width, tri->clamp_s, tri->mask_s);
            d->bound_t = band_identity_bound(tri->tex_height, tri->clamp_t, tri->mask_t);
            band_wrap_lanes(tri, d);
        }
    }
    int loop = BAND_LOOP_ANY;
    // The pair loops take a depth tolerance in [0, 2^30).
    const bool decal_lanes = (u32)d->decal < (1u << 30);
    if (!d->fog_on && !d->alpha_as_colour && combine != BAND_COMBINE_ADD && decal_lanes &&
        !(textured && tri->alpha_inverse && combine != BAND_COMBINE_SHADE &&
          !(tri->use_alpha && tri->depth_test)))
        loop = combine == BAND_COMBINE_SHADE  ? BAND_LOOP_SHADE
               : combine == BAND_COMBINE_TEXEL ? BAND_LOOP_TEXEL
                                               : BAND_LOOP_MODULATE;
    return band_fast_table[form][loop][tri->depth_test ? 1 : 0][tri->use_alpha ? 1 : 0];
}

// A draw's rows with its texture's reach, looked at as the rows need it.
// A small texture's rows are all looked at first, for the box of its
// reached texels.
__attribute__((noinline)) s32 band_rows_with_reach(BandRows fast, BandDraw& draw, const SoftFixedTriangle* tri,
                                                   s32 first_row, s32 end_row) {
    BandReach reach;
    for (s32 y = 0; y < draw.height; y++) reach.first[y] = BAND_REACH_UNKNOWN;
    draw.reach = &reach;
    reach.whole = draw.width * draw.height <= BAND_REACH_WHOLE;
    if (reach.whole) {
        s32 x0 = draw.width, x1 = -1, y0 = draw.height, y1 = -1;
        for (s32 y = 0; y < draw.height; y++) {
            band_reach_row(draw, y);
            if (reach.first[y] > reach.last[y]) continue;
            x0 = reach.first[y] < x0 ? reach.first[y] : x0;
            x1 = reach.last[y] > x1 ? reach.last[y] : x1;
            y0 = y < y0 ? y : y0;
            y1 = y;
        }
        reach.x0 = (s16)x0;
        reach.x1 = (s16)x1;
        reach.y0 = (s16)y0;
        reach.y1 = (s16)y1;
    }
    return fast(draw, tri, first_row, end_row);
}

}  // namespace

s32 gfx_soft_walk_band(const SoftFixedTriangle* tri, s32 first_row, s32 end_row) {
    if (tri->use_pipeline) {
        const SpanFunction pipeline = band_pipeline(&tri->setup_copy);
        const SpanSetup* setup = &tri->setup_copy;
        return band_rows(tri, first_row, end_row, [&](s32 index, s32 n, const BandLanes& f) {
            float zq[4], c[4];  // z, q, s * q, t * q; alpha, blue, green, red
            vst1q_f32(zq, f.zq);
            vst1q_f32(c, f.colour);
            pipeline(setup, tri->colour + index, tri->depth + index, n, zq[0], c[3], c[2], c[1],
                     c[0], zq[2], zq[3], zq[1], vget_lane_f32(f.w, 0));
        });
    }
    BandDraw draw;
    const BandRows fast = band_fast_choice(tri, &draw);
    if (fast != nullptr) {
        if (draw.skip_unreached) return band_rows_with_reach(fast, draw, tri, first_row, end_row);
        return fast(draw, tri, first_row, end_row);
    }
    return band_rows(tri, first_row, end_row, [&](s32 index, s32 n, const BandLanes& f) {
        band_draw_run(tri, tri->colour + index, tri->depth + index, n, f);
    });
}
