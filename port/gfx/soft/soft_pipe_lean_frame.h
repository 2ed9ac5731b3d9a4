// The frame the lean span pipelines share: the run walk with one perspective
// divide per run, the fixed-point run state, the depth start with its near-w
// guard, the whole-run depth rejection, the texel taps of the two addressing
// forms, the bilinear filter, the modulation, the alpha output stage and the
// pixel write. Each pipeline supplies its per-pixel step as a function object
// and picks, once per span, the instantiation that fits the draw.
//
// Number formats inside a run: texture positions in signed 16.16 texels (held
// biased by half a texel so that texel centres fall on whole positions),
// shade in signed 16.16 on the 0..255 scale (lanes blue, green, red, alpha),
// depth in signed 16.8 on the 0..0xffff scale. Every per-pixel step wraps in
// 32-bit unsigned arithmetic: the float inputs are clamped only at the run
// start, so a value may leave the signed range within a run and must not be
// undefined when it does.
//
// Colours are eight 8-bit lanes whose low four bytes are the pixel (byte 0
// blue ... byte 3 alpha) and whose high four are don't-care; products of two
// bytes widen to 16-bit lanes and come back through div255, so no value ever
// leaves 16 bits.
#pragma once

#include <arm_acle.h>
#include <arm_neon.h>

#include <climits>
#include <cstddef>
#include <type_traits>

#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_setup.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_texcoord.h"
#include "gfx/soft/soft_walk_rows.h"
#include "gfx/soft/soft_worker.h"

// The per-pixel byte map of one colour target that the deferred sky draws test
// against: a nonzero byte marks a pixel that an opaque lean draw covered while
// the map was active. The sky deferral prepares it; the lean pipeline's
// fast-depth loops mark it.
struct OverdrawMap {
    u8 active;
    const u32* target;   // first pixel of the colour target the map covers
    u8* bytes;           // one byte per pixel of that target
    u32 capacity;        // bytes
};
static_assert(sizeof(OverdrawMap) == 16);
static_assert(offsetof(OverdrawMap, target) == 4);
static_assert(offsetof(OverdrawMap, capacity) == 12);

extern OverdrawMap gfx_soft_overdraw_map;

enum : int {
    LEAN_RUN = 16,            // pixels per run: one reciprocal of q each
    LEAN_REJECT_REFILL = 4,   // tries that a rejected run gives back
};

// Texel forms: addressing by the masks alone (wrap) or by each axis's rule
// (general), 32-bit or 16-bit texels.
enum : int { LEAN_WRAP32 = 0, LEAN_WRAP16 = 1, LEAN_GENERAL32 = 2, LEAN_GENERAL16 = 3 };

struct LeanTexture {
    const void* texels;
    s32 width;          // also the row pitch
    s32 height;
    s32 clamp_s, clamp_t;
    s32 mask_s, mask_t;
    u32 fast_bound;     // general form: x0 below it (unsigned) reads the block directly
    s32 row_mask;       // wrap form: mask_t * width, the wrap of a row's first texel index
};

// The first texture of a draw. ZUL_CLAMPTAP "0" makes the fast-path bound 0,
// which admits no column.
static inline LeanTexture lean_texture(const SpanSetup* s) {
    const bool fast = gfx_soft_switches.option[GFX_SOFT_OPT_CLAMPTAP] != 0;
    return {s->texels,   s->tex_width, s->tex_height, s->clamp_s, s->clamp_t, s->mask_s, s->mask_t,
            fast ? (u32)(s->tex_width - 1) : 0u, s->mask_t * s->tex_width};
}

static inline bool lean_wrap_form(const SpanSetup* s) {
    return s->clamp_s == 0 && s->clamp_t == 0 && s->mask_s >= 0 && s->mask_t >= 0;
}

static inline int lean_form(const SpanSetup* s) {
    return (lean_wrap_form(s) ? LEAN_WRAP32 : LEAN_GENERAL32) + (s->texels16 ? 1 : 0);
}

// --- Lanes ------------------------------------------------------------------

// (x + (x >> 8) + 1) >> 8 per lane, narrowed: x / 255 rounded down for every
// x up to 65025 (a product of two bytes, or a sum of two such whose weights
// add to 255).
static inline uint8x8_t lean_div255(uint16x8_t x) {
    return vaddhn_u16(vsraq_n_u16(x, x, 8), vdupq_n_u16(1));
}

// The written word: byte 3 forced to 0xff.
static inline void lean_store(u32* pixel, uint8x8_t c) {
    const uint8x8_t alpha = vcreate_u8(0x00000000FF000000ull);
    vst1_lane_u32(pixel, vreinterpret_u32_u8(vorr_u8(c, alpha)), 0);
}

// The same with byte 7 forced to 0xff too (not written): one OR with an
// immediate where the loop holds no constant for it.
static inline void lean_store_or(u32* pixel, uint8x8_t c) {
    const uint8x8_t alpha = vreinterpret_u8_u32(vdup_n_u32(0xFF000000u));
    vst1_lane_u32(pixel, vreinterpret_u32_u8(vorr_u8(c, alpha)), 0);
}

static inline uint8x8_t lean_word(u32 w) { return vreinterpret_u8_u32(vdup_n_u32(w)); }

// The shade of a pixel: each 16.16 accumulator shifted down, saturated to
// 0..65535, then limited to 255.
static inline uint8x8_t lean_shade(int32x4_t acc) {
    const uint16x4_t wide = vqshrun_n_s32(acc, 16);
    return vqmovn_u16(vcombine_u16(wide, wide));
}

// The same in the low four lanes only, for a single pixel's word (lanes 4-7
// hold whatever the register held: no copy of the four into them).
static inline uint8x8_t lean_shade_low(int32x4_t acc) {
    uint16x8_t wide;
    asm("vqshrun.s32 %e[w], %q[a], #16" : [w] "=w"(wide) : [a] "w"(acc));
    return vqmovn_u16(wide);
}

// div255(a * x + (255 - a) * d) per lane: x over d by the weight a.
static inline uint8x8_t lean_mix255(uint8x8_t x, uint8x8_t d, uint8x8_t a) {
    return lean_div255(vmlal_u8(vmull_u8(x, a), d, vsub_u8(vdup_n_u8(255), a)));
}

// The lerp of the constant colour C toward the shade S by the texel T:
// X = C + div255(max(S - C, 0) * T) - div255(max(C - S, 0) * T) per lane:
// the saturating differences keep both products bytes times bytes, and X
// stays between C and S, so the byte lanes' sum and difference cannot wrap.
static inline uint8x8_t lean_lerp(uint8x8_t constant, uint8x8_t sh, uint8x8_t t) {
    const uint8x8_t up = lean_div255(vmull_u8(vqsub_u8(sh, constant), t));
    const uint8x8_t down = lean_div255(vmull_u8(vqsub_u8(constant, sh), t));
    return vsub_u8(vadd_u8(constant, up), down);
}

// --- Texel taps ---------------------------------------------------------------

// The four taps of a bilinear pixel as two lane sets: upper = A | C (the left
// column of both rows), lower = B | D (the right column).
struct LeanTaps {
    uint8x8_t upper;
    uint8x8_t lower;
};

static inline LeanTaps lean_taps_words(u32 a, u32 b, u32 c, u32 d) {
    return {vcreate_u8((u64)a | (u64)c << 32), vcreate_u8((u64)b | (u64)d << 32)};
}

// Two row pairs read as 64-bit words, transposed into the left and right columns.
static inline LeanTaps lean_taps_pairs(uint32x2_t ab, uint32x2_t cd) {
    const uint32x2x2_t t = vtrn_u32(ab, cd);
    return {vreinterpret_u8_u32(t.val[0]), vreinterpret_u8_u32(t.val[1])};
}

static inline u32 lean_texel16(u16 v) {
    return gfx_soft_texel16_high[v >> 8] | gfx_soft_texel16_low[v & 0xFF];
}

// Four 16-bit texels widened in lanes, without the tables: ac holds A (low
// half) and C, bd holds B and D. Each 5-bit channel c becomes (c << 3) |
// (c >> 2), bit 15 the alpha 0 or 255: blue from bits 10-14, green 5-9,
// red 0-4, as lean_texel16 gives them.
static inline LeanTaps lean_taps16(u32 ac, u32 bd) {
    const uint16x4_t x = vcreate_u16((u64)ac | (u64)bd << 32);   // A, C, B, D
    const uint16x8_t both = vcombine_u16(x, x);
    // Low bytes: bits 7-14 | bits 2-9; bits 0-4 shifted up by 3 | bit 15 spread.
    const int16x8_t down = {-7, -7, -7, -7, -2, -2, -2, -2};
    const int16x8_t up = {3, 3, 3, 3, -15, -15, -15, -15};
    const uint8x8_t bg = vand_u8(vmovn_u16(vshlq_u16(both, down)), vdup_n_u8(0xF8));
    const uint8x8_t ra = vmovn_u16(vreinterpretq_u16_s16(vshlq_s16(vreinterpretq_s16_u16(both), up)));
    // The top five bits copied into the low three (0xff stays 0xff).
    uint8x16_t wide = vcombine_u8(bg, ra);
    wide = vsriq_n_u8(wide, wide, 5);
    // {B x4, R x4} and {G x4, A x4}, then the bytes of each texel together.
    const uint32x2x2_t br_ga = vtrn_u32(vreinterpret_u32_u8(vget_low_u8(wide)),
                                        vreinterpret_u32_u8(vget_high_u8(wide)));
    const uint8x8x2_t bytes = vzip_u8(vreinterpret_u8_u32(br_ga.val[0]), vreinterpret_u8_u32(br_ga.val[1]));
    const uint16x4x2_t texels = vzip_u16(vreinterpret_u16_u8(bytes.val[0]), vreinterpret_u16_u8(bytes.val[1]));
    return {vreinterpret_u8_u16(texels.val[0]), vreinterpret_u8_u16(texels.val[1])};
}

// The pair of 16-bit texels lo, hi as one word for lean_taps16.
static inline u32 lean_pair16(u16 lo, u16 hi) { return (u32)lo | (u32)hi << 16; }

// The taps at biased position (u, v): x0 = u >> 16, y0 = v >> 16 and their
// neighbours, mapped by the form's addressing.
template <int FORM>
__attribute__((always_inline)) static inline LeanTaps lean_taps(const LeanTexture& t, s32 u,
                                                                 s32 v) {
    const s32 x0 = u >> 16;
    const s32 y0 = v >> 16;
    if constexpr (FORM == LEAN_WRAP32) {
        // With a power-of-two width the next row's index wraps by row_mask.
        const u32* texels = (const u32*)t.texels;
        const s32 col = x0 & t.mask_s;
        const s32 r0 = (y0 & t.mask_t) * t.width;
        const u32* row0 = texels + r0;
        const u32* row1 = texels + ((r0 + t.width) & t.row_mask);
        if (col < t.mask_s) return lean_taps_pairs(vld1_u32(row0 + col), vld1_u32(row1 + col));
        // The last column's right-hand neighbour is column 0.
        return lean_taps_words(row0[col], row0[0], row1[col], row1[0]);
    } else if constexpr (FORM == LEAN_WRAP16) {
        const u16* texels = (const u16*)t.texels;
        const s32 c0 = x0 & t.mask_s;
        const s32 c1 = (x0 + 1) & t.mask_s;
        const s32 r0 = (y0 & t.mask_t) * t.width;
        const u16* row0 = texels + r0;
        const u16* row1 = texels + ((r0 + t.width) & t.row_mask);
        return lean_taps16(lean_pair16(row0[c0], row1[c0]), lean_pair16(row0[c1], row1[c1]));
    } else {
        constexpr bool wide = FORM == LEAN_GENERAL32;
        if ((u32)x0 < t.fast_bound && (u32)y0 < (u32)(t.height - 1)) {
            // The whole 2 x 2 block lies inside the texture.
            const s32 i = y0 * t.width + x0;
            if constexpr (wide) {
                const u32* texels = (const u32*)t.texels;
                return lean_taps_pairs(vld1_u32(texels + i), vld1_u32(texels + i + t.width));
            } else {
                const u16* texels = (const u16*)t.texels;
                return lean_taps16(lean_pair16(texels[i], texels[i + t.width]),
                                   lean_pair16(texels[i + 1], texels[i + t.width + 1]));
            }
        }
        const s32 c0 = gfx_soft_texel_wrap(x0, t.width, t.clamp_s, t.mask_s);
        const s32 c1 = gfx_soft_texel_wrap(x0 + 1, t.width, t.clamp_s, t.mask_s);
        const s32 r0 = gfx_soft_texel_wrap(y0, t.height, t.clamp_t, t.mask_t) * t.width;
        const s32 r1 = gfx_soft_texel_wrap(y0 + 1, t.height, t.clamp_t, t.mask_t) * t.width;
        if constexpr (wide) {
            const u32* texels = (const u32*)t.texels;
            return lean_taps_words(texels[r0 + c0], texels[r0 + c1], texels[r1 + c0],
                                   texels[r1 + c1]);
        } else {
            const u16* texels = (const u16*)t.texels;
            return lean_taps16(lean_pair16(texels[r0 + c0], texels[r1 + c0]),
                               lean_pair16(texels[r0 + c1], texels[r1 + c1]));
        }
    }
}

// The four taps' words ORed together: below the alpha-skip word (unsigned)
// every tap is more transparent than the alpha threshold.
static inline u32 lean_taps_or(const LeanTaps& k) {
    const uint32x2_t o = vreinterpret_u32_u8(vorr_u8(k.upper, k.lower));
    return vget_lane_u32(o, 0) | vget_lane_u32(o, 1);
}

// Bilinear filter with 8-bit fractions of the biased position, truncating at
// every step: top = (A * 256 + (B - A) * fs) >> 8, bottom alike from C and D,
// T = (top * 256 + (bottom - top) * ft) >> 8. The true intermediates lie in
// 0..65280, so the 16-bit lanes' wrapping differences are exact.
static inline uint8x8_t lean_filter(const LeanTaps& k, uint8x8_t fs, uint8x8_t ft) {
    // X * 256 + (Y - X) * f as X * 256 - X * f + Y * f, wrapping alike.
    const uint16x8_t rows = vmlal_u8(vmlsl_u8(vshll_n_u8(k.upper, 8), k.upper, fs), k.lower, fs);
    const uint8x8_t tb = vshrn_n_u16(rows, 8);                                      // top | bottom
    const uint8x8_t bt = vreinterpret_u8_u32(vrev64_u32(vreinterpret_u32_u8(tb)));  // bottom | top
    return vshrn_n_u16(vmlal_u8(vmlsl_u8(vshll_n_u8(tb, 8), tb, ft), bt, ft), 8);
}

// The filter at biased position (u, v): fractions (u >> 8) & 0xff, (v >> 8) & 0xff.
static inline uint8x8_t lean_filter(const LeanTaps& k, s32 u, s32 v) {
    return lean_filter(k, vdup_n_u8((u8)((u32)u >> 8)), vdup_n_u8((u8)((u32)v >> 8)));
}

template <int FORM>
static inline uint8x8_t lean_bilinear(const LeanTexture& t, s32 u, s32 v) {
    return lean_filter(lean_taps<FORM>(t, u, v), u, v);
}

// --- Second texture -----------------------------------------------------------

// The second texture of a two-texture draw: 32-bit texels of power-of-two
// size, always wrapped by its masks, reached from the first texture's
// position by shifts, an offset and its 16.16 extent used as a mask.
struct LeanSecond {
    LeanTexture tex;
    s32 shl_s, shr_s, shl_t, shr_t;
    u32 limit_s, limit_t;
    u32 offset_s, offset_t;
    uint16x8_t weight1;   // the first texture's lane weights, twice
    uint16x8_t weight2;   // the second's; the two add up to 256 per lane
};

static inline LeanSecond lean_second(const SpanSetup* s) {
    LeanSecond k;
    k.tex = {s->detail_texels, s->detail_width, 0, 0, 0, s->detail_mask_s, s->detail_mask_t, 0,
             s->detail_mask_t * s->detail_width};
    k.shl_s = s->detail_shift[0];
    k.shr_s = s->detail_shift[1];
    k.shl_t = s->detail_shift[2];
    k.shr_t = s->detail_shift[3];
    k.limit_s = (u32)s->detail_limit[0];
    k.limit_t = (u32)s->detail_limit[1];
    k.offset_s = (u32)s->detail_offset[0];
    k.offset_t = (u32)s->detail_offset[1];
    const uint16x4_t w1 = vld1_u16(s->detail_factor_inv);
    const uint16x4_t w2 = vld1_u16(s->detail_factor);
    k.weight1 = vcombine_u16(w1, w1);
    k.weight2 = vcombine_u16(w2, w2);
    return k;
}

// The first texture's filtered texel t1 mixed with the second texture's at
// the pixel: (T1 * W1 + T2 * W2 + 128) >> 8 per lane, rounding to nearest;
// the sum is at most 65280 when the weights add up to 256.
static inline uint8x8_t lean_second_mix(const LeanSecond& k, uint8x8_t t1, s32 u, s32 v) {
    // The second texture maps the unbiased position, in wrapping 32-bit
    // arithmetic (negative positions shift as such).
    const s32 s = (s32)((u32)u + 0x8000u);
    const s32 t = (s32)((u32)v + 0x8000u);
    const u32 s2 = (k.offset_s + ((u32)(s >> k.shr_s) << k.shl_s)) & k.limit_s;
    const u32 t2 = (k.offset_t + ((u32)(t >> k.shr_t) << k.shl_t)) & k.limit_t;
    const uint8x8_t t2x = lean_bilinear<LEAN_WRAP32>(k.tex, (s32)(s2 - 0x8000u), (s32)(t2 - 0x8000u));
    const uint16x8_t sum = vmlaq_u16(vmulq_u16(vmovl_u8(t1), k.weight1), vmovl_u8(t2x), k.weight2);
    return vrshrn_n_u16(sum, 8);
}

// --- Run state ----------------------------------------------------------------

// The run's first depth in 16.8 from z limited to [-8, 2], which keeps it
// inside 32 bits; NaN gives 0 (the vector limits keep a NaN, whose
// conversion gives 0, and a denormal z converts to 0 either way).
static inline s32 lean_depth_start(float32x2_t z) {
    const float32x2_t limited = vmax_f32(vmin_f32(z, vdup_n_f32(2.0f)), vdup_n_f32(-8.0f));
    return vget_lane_s32(vcvt_s32_f32(vmul_f32(limited, vdup_n_f32((float)GFX_SOFT_DEPTH_ONE))), 0);
}
static inline s32 lean_depth_start(float z) { return lean_depth_start(vdup_n_f32(z)); }

// The 16-bit depth of a 16.8 value: (z >> 8) limited to 0..0xffff.
static inline s32 lean_depth16(s32 z24) { return __usat(z24 >> 8, 16); }

// The farthest (FARTHEST) or nearest stored depth under a run of r > 3
// pixels: the first and last 8 values when `wide` (r > 7), else the first
// and last 4; the groups overlap in short runs and cover it whole.
template <bool FARTHEST>
static inline s32 lean_run_depth_bound(const u16* depth, s32 r, bool wide) {
    const auto pick8 = [](uint16x8_t a, uint16x8_t b) {
        return FARTHEST ? vmaxq_u16(a, b) : vminq_u16(a, b);
    };
    const auto pick = [](uint16x4_t a, uint16x4_t b) {
        return FARTHEST ? vmax_u16(a, b) : vmin_u16(a, b);
    };
    const auto pick_pairs = [](uint16x4_t m) { return FARTHEST ? vpmax_u16(m, m) : vpmin_u16(m, m); };
    uint16x4_t m;
    if (wide) {
        const uint16x8_t m8 = pick8(vld1q_u16(depth), vld1q_u16(depth + (r - 8)));
        m = pick(vget_low_u16(m8), vget_high_u16(m8));
    } else {
        m = pick(vld1_u16(depth), vld1_u16(depth + (r - 4)));
    }
    return vget_lane_u16(pick_pairs(pick_pairs(m)), 0);
}

// The farthest stored depth under a run of r pixels of a span with `left`
// pixels left (left > 3; left > 7 means r > 7).
static inline s32 lean_run_depth_max(const u16* depth, s32 r, s32 left) {
    return lean_run_depth_bound<true>(depth, r, left > 7);
}

// Whether every pixel of a run of r > 3 pixels from 16.8 depth z24 by z_step
// passes the depth test (s32)(stored + bias) >= its 16-bit depth, against the
// depths stored before the run. Within the bounds checked here no value
// wraps, so the run's depth is monotonic, its farthest value lies at one end
// and the nearest stored depth plus the bias bounds every pixel's limit.
// `nearest`: the nearest stored depth under the run (lean_run_depth_bound).
__attribute__((always_inline)) static inline bool lean_run_in_front_of(s32 nearest, s32 r,
                                                                      s32 z24, s32 z_step,
                                                                      s32 bias) {
    if ((u32)z24 + (1u << 28) >= (1u << 29) || (u32)z_step + (1u << 26) >= (1u << 27) ||
        (u32)bias + (1u << 30) >= (1u << 31))
        return false;
    const s32 za = lean_depth16(z24);
    const s32 zb = lean_depth16(z24 + (r - 1) * z_step);
    return nearest + bias >= (za > zb ? za : zb);
}

__attribute__((always_inline)) static inline bool lean_run_in_front(const u16* depth, s32 r,
                                                                   s32 z24, s32 z_step,
                                                                   s32 bias) {
    return lean_run_in_front_of(lean_run_depth_bound<false>(depth, r, r > 7), r, z24, z_step, bias);
}

// Both bounds of lean_run_depth_bound under a run of r > 3 pixels from one
// read of the stored depths. The farthest is the complement of the nearest
// complement, so one pairwise pass finds both.
__attribute__((always_inline)) static inline void lean_run_depth_bounds(const u16* depth, s32 r,
                                                                       s32& nearest,
                                                                       s32& farthest) {
    uint16x4_t lo, hi;
    // The run's end pointer, its groups' starts at fixed distances before it.
    const u16* const end = (const u16*)((uintptr_t)depth + ((u32)r << 1));
    if (r > 7) {
        const uint16x8_t a = vld1q_u16(depth), b = vld1q_u16(end - 8);
        const uint16x8_t mn = vminq_u16(a, b), mx = vmaxq_u16(a, b);
        lo = vmin_u16(vget_low_u16(mn), vget_high_u16(mn));
        hi = vmax_u16(vget_low_u16(mx), vget_high_u16(mx));
    } else {
        const uint16x4_t a = vld1_u16(depth), b = vld1_u16(end - 4);
        lo = vmin_u16(a, b);
        hi = vmax_u16(a, b);
    }
    uint16x4_t m = vpmin_u16(lo, vmvn_u16(hi));   // two of the nearest, two of the complement
    m = vpmin_u16(m, m);
    const u32 both = vget_lane_u32(vreinterpret_u32_u16(m), 0);
    nearest = (s32)(both & 0xFFFFu);
    farthest = (s32)((both >> 16) ^ 0xFFFFu);
}

// The depth test (stored >= LESS(the pixel's 16-bit depth)) of every pixel
// of a run of 3 < r <= 16 whose first four pixels' 16.8 depths are z0, in
// two groups of lanes, the run's first pixels and its last (overlapping in
// short runs): 8 and 8 when r > 7, else 4 and 4; the last group from pixel t
// on. Each group's pass bits are summed into one byte: the bytes of the
// answer are the first group's and the last group's by turns, so that 0
// means no pixel passes (lean_run_groups_all: every pixel). `step4`: 4 z
// steps in every lane.
template <class Less>
__attribute__((always_inline)) static inline u32 lean_run_test_groups(
    const u16* depth, s32 r, int32x4_t z0, s32 z_step, int32x4_t step4, const Less& less, s32& t) {
    const auto tail_of = [&](s32 t) { return vdupq_n_s32((s32)((u32)t * (u32)z_step)); };
    uint8x8_t sum;
    if (r > 7) {
        // Pixels 0-7 and t to t + 7, a byte each: bytes F, L, F, L, ...
        t = r - 8;
        const int32x4_t tail = tail_of(t);
        const int32x4_t z4 = vaddq_s32(z0, step4);
        const auto narrow = [](int32x4_t a, int32x4_t b) {
            return vcombine_u16(vqshrun_n_s32(a, 8), vqshrun_n_s32(b, 8));
        };
        const uint16x8_t za = narrow(z0, z4);
        const uint16x8_t zb = narrow(vaddq_s32(z0, tail), vaddq_s32(z4, tail));
        const uint8x8_t first = vmovn_u16(vcgeq_u16(vld1q_u16(depth), less(za)));
        const uint8x8_t last = vmovn_u16(vcgeq_u16(vld1q_u16(depth + t), less(zb)));
        const uint8x8_t bits = vcreate_u8(0x8040201008040201ull);
        sum = vpadd_u8(vand_u8(first, bits), vand_u8(last, bits));
    } else {
        // Pixels 0-3 and t to t + 3, a byte each as above (four bits each).
        t = r - 4;
        const int32x4_t tail = tail_of(t);
        const int32x4_t z1 = vaddq_s32(z0, tail);
        const uint16x8_t z = vcombine_u16(vqshrun_n_s32(z0, 8), vqshrun_n_s32(z1, 8));
        const uint16x8_t stored = vcombine_u16(vld1_u16(depth), vld1_u16(depth + t));
        sum = vand_u8(vmovn_u16(vcgeq_u16(stored, less(z))), vcreate_u8(0x0804020108040201ull));
        sum = vpadd_u8(sum, sum);
        return vget_lane_u32(vreinterpret_u32_u8(vpadd_u8(sum, sum)), 0);
    }
    sum = vpadd_u8(sum, sum);
    sum = vpadd_u8(sum, sum);
    return vget_lane_u32(vreinterpret_u32_u8(sum), 0);
}

// lean_run_test_groups' answer when every pixel of a run of r pixels passes.
static inline u32 lean_run_groups_all(s32 r) { return r > 7 ? ~0u : 0x0F0F0F0Fu; }

// The pass bits (bit i for pixel i) of lean_run_test_groups' answer for the
// run whose last group starts at pixel t.
static inline u32 lean_run_groups_pass(u32 groups, s32 t) {
    return (groups & 0xFFu) | ((groups >> 8) & 0xFFu) << t;
}

// The pixels of a run of r <= 16 from 16.8 depth z24 by z_step (stepping in
// wrapping arithmetic as the pixels do) that pass the depth test
// (s32)(stored + bias) >= their 16-bit depth: bit i for pixel i. Every pixel
// of a run has its own stored depth, so the run's own depth writes change no
// answer. With 0 <= bias < 2^30 the test is stored >= the depth less the bias
// (limited at 0) on 16-bit lanes, a bias from 65535 up passing every pixel
// either way; short runs and other biases go pixel by pixel.
// NO_BIAS: the bias is known to be 0.
template <bool NO_BIAS = false>
__attribute__((always_inline)) static inline u32 lean_run_pass(const u16* depth, s32 r, s32 z24,
                                                               s32 z_step, s32 bias) {
    if (r < 4 || (u32)bias >= (1u << 30)) {
        u32 pass = 0;
        for (s32 i = 0; i < r; i++) {
            if ((s32)((u32)depth[i] + (u32)bias) >= lean_depth16(z24)) pass |= 1u << i;
            z24 = (s32)((u32)z24 + (u32)z_step);
        }
        return pass;
    }
    const int32x4_t step = vdupq_n_s32(z_step);
    const int32x4_t z0 = vmlaq_s32(vdupq_n_s32(z24), (int32x4_t){0, 1, 2, 3}, step);
    const uint16x8_t bias16 = vdupq_n_u16((u16)(bias < 0xFFFF ? bias : 0xFFFF));
    // Each lane's depth less the bias (limited at 0).
    const auto less_bias = [&](uint16x8_t z) { return NO_BIAS ? z : vqsubq_u16(z, bias16); };
    s32 t;
    const u32 groups =
        lean_run_test_groups(depth, r, z0, z_step, vshlq_n_s32(step, 2), less_bias, t);
    return lean_run_groups_pass(groups, t);
}

// What lean_run_groups reads for a pass: lane k of a pair of pass masks
// (a byte each) down to bit k of each byte, then the pass's z step times 0
// to 15.
struct LeanGroupSteps {
    u16 bits[8];
    s32 steps[LEAN_RUN];
};

// A pass's LeanGroupSteps from a run's step vector (the z step in lane 2),
// in one load and one store.
static inline void lean_group_steps_set(LeanGroupSteps& g, int32x4_t pos_step) {
    static const struct {
        u16 bits[8];
        s32 lanes[4];
    } start = {{0x0101, 0x0202, 0x0404, 0x0808, 0x1010, 0x2020, 0x4040, 0x8080}, {0, 1, 2, 3}};
    asm("vldmia %[start], {d16-d19}\n\t"
        "vdup.32 q14, %f[pos_step][0]\n\t"
        "vmul.i32 q9, q9, q14\n\t"
        "vshl.i32 q14, q14, #2\n\t"
        "vadd.i32 q10, q9, q14\n\t"
        "vadd.i32 q11, q10, q14\n\t"
        "vadd.i32 q12, q11, q14\n\t"
        "vstmia %[g], {d16-d25}"
        : "=m"(g)
        : [g] "r"(&g), [start] "r"(&start), [pos_step] "w"(pos_step), "m"(start)
        : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d28", "d29");
}

// lean_run_test_groups without a bias from the run's position vector (z24
// in lane 2) and the pass's LeanGroupSteps. Both groups' pass masks share
// a lane each (the last group's in the high byte), go down to one bit a
// pixel and are summed over the lanes. Written out in fixed scratch
// registers: the steps and bits come in by one load and the in-place steps
// cost no copies.
__attribute__((always_inline)) static inline u32 lean_run_groups(const u16* depth, s32 r,
                                                                 int32x4_t pos,
                                                                 const LeanGroupSteps& g,
                                                                 s32& t) {
    struct Stored { u16 d[LEAN_RUN]; };
    u32 groups;
    if (r > 7) {
        // Pixels 0-7 and t to t + 7.
        t = r - 8;
        asm("vldmia %[g], {d16-d21}\n\t"
            "vld1.32 {d22-d25}, [%[tail]]\n\t"
            "vdup.32 q13, %f[pos][0]\n\t"
            "vadd.i32 q9, q9, q13\n\t"
            "vadd.i32 q10, q10, q13\n\t"
            "vadd.i32 q11, q11, q13\n\t"
            "vadd.i32 q12, q12, q13\n\t"
            "vqshrun.s32 d18, q9, #8\n\t"
            "vqshrun.s32 d19, q10, #8\n\t"
            "vqshrun.s32 d22, q11, #8\n\t"
            "vqshrun.s32 d23, q12, #8\n\t"
            "vld1.16 {d26-d27}, [%[first]]\n\t"
            "vld1.16 {d28-d29}, [%[last]]\n\t"
            "vcge.u16 q13, q13, q9\n\t"
            "vcge.u16 q14, q14, q11\n\t"
            "vsri.16 q14, q13, #8\n\t"
            "vand q14, q14, q8\n\t"
            "vorr d28, d28, d29\n\t"
            "vpadd.i16 d28, d28, d28\n\t"
            "vpadd.i16 d28, d28, d28\n\t"
            "vmov.32 %[groups], d28[0]"
            : [groups] "=r"(groups)
            : [g] "r"(&g), [tail] "r"(&g.steps[t]), [pos] "w"(pos), [first] "r"(depth),
              [last] "r"(depth + t), "m"(g), "m"(*(const Stored*)depth)
            : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23", "d24", "d25", "d26",
              "d27", "d28", "d29");
    } else {
        // Pixels 0-3 and t to t + 3 (four bits a byte).
        t = r - 4;
        asm("vldmia %[g], {d16-d19}\n\t"
            "vld1.32 {d20-d21}, [%[tail]]\n\t"
            "vdup.32 q11, %f[pos][0]\n\t"
            "vadd.i32 q9, q9, q11\n\t"
            "vadd.i32 q10, q10, q11\n\t"
            "vqshrun.s32 d18, q9, #8\n\t"
            "vqshrun.s32 d19, q10, #8\n\t"
            "vld1.16 {d22}, [%[first]]\n\t"
            "vld1.16 {d23}, [%[last]]\n\t"
            "vcge.u16 q11, q11, q9\n\t"
            "vsri.16 d23, d22, #8\n\t"
            "vand d23, d23, d16\n\t"
            "vpadd.i16 d23, d23, d23\n\t"
            "vpadd.i16 d23, d23, d23\n\t"
            "vmov.32 %[groups], d23[0]"
            : [groups] "=r"(groups)
            : [g] "r"(&g), [tail] "r"(&g.steps[t]), [pos] "w"(pos), [first] "r"(depth),
              [last] "r"(depth + t), "m"(g), "m"(*(const Stored*)depth)
            : "d16", "d17", "d18", "d19", "d20", "d21", "d22", "d23");
    }
    return groups;
}

// What the run walk feeds each pixel: the biased texture position, the depth
// and the shade accumulators, at that pixel.
struct LeanPixel {
    int32x4_t pos;     // u, v, z24, don't-care
    int32x4_t shade;
    inline s32 u() const { return vgetq_lane_s32(pos, 0); }
    inline s32 v() const { return vgetq_lane_s32(pos, 1); }
    inline s32 z24() const { return vgetq_lane_s32(pos, 2); }
};

// The filter's fractions from the position vector: (u >> 8) and (v >> 8)
// narrowed put the s fraction in byte 0 and the t fraction in byte 2.
static inline uint8x8_t lean_filter(const LeanTaps& k, const LeanPixel& p) {
    const uint8x8_t frac = vreinterpret_u8_s16(vshrn_n_s32(p.pos, 8));
    return lean_filter(k, vdup_lane_u8(frac, 0), vdup_lane_u8(frac, 2));
}

// The same with the fractions spread by table look-ups (GCC takes a lane-0
// byte through a core register; the tables cost two registers instead).
static inline uint8x8_t lean_filter_by_table(const LeanTaps& k, const LeanPixel& p) {
    const uint8x8_t frac = vreinterpret_u8_s16(vshrn_n_s32(p.pos, 8));
    return lean_filter(k, vtbl1_u8(frac, vdup_n_u8(0)), vtbl1_u8(frac, vdup_n_u8(2)));
}

template <int FORM>
static inline uint8x8_t lean_bilinear(const LeanTexture& t, const LeanPixel& p) {
    if constexpr (FORM == LEAN_WRAP32) {
        // The fractions spread from their lanes (GCC takes byte 0 through a
        // core register).
        const uint8x8_t frac = vreinterpret_u8_s16(vshrn_n_s32(p.pos, 8));
        uint8x8_t fs, ft;
        asm("vdup.8 %P0, %P2[0]\n\tvdup.8 %P1, %P2[2]" : "=&w"(fs), "=&w"(ft) : "w"(frac));
        return lean_filter(lean_taps<FORM>(t, p.u(), p.v()), fs, ft);
    }
    return lean_filter(lean_taps<FORM>(t, p.u(), p.v()), p);
}

// --- Pixel pairs ----------------------------------------------------------------

// Two neighbouring pixels of a run share the eight byte lanes: the first in
// bytes 0-3, the second in bytes 4-7. Every lane's result is the one the
// single pixel's step gives.

// What the run walk feeds a pair: both texture positions in one vector, both
// depths, both shades.
struct LeanPair {
    int32x4_t uv;      // u0, u1, v0, v1
    int32x2_t z24;     // z0, z1
    int32x4_t shade0;
    int32x4_t shade1;
    int32x4_t z24x4;   // z0, z1 and two lanes the run walk may use: narrowed without a copy
    int32x4_t shade_step;  // one pixel's: shade1 is shade0 plus it
};

// One pixel of the pair (LANE 0 or 1) as the single pixel's step takes it.
template <int LANE>
static inline LeanPixel lean_pair_pixel(const LeanPair& q) {
    const int32x2x2_t t = vtrn_s32(vget_low_s32(q.uv), vget_high_s32(q.uv));  // u0 v0 | u1 v1
    return {vcombine_s32(t.val[LANE], vdup_lane_s32(q.z24, LANE)), LANE ? q.shade1 : q.shade0};
}

// The wrap form's lanes of a pair's texel addressing, built once per draw, in
// bytes: ((x >> 16) & mask) * 4 is (x >> 14) & (mask * 4).
struct LeanWrapLanes {
    int32x4_t masks;      // mask_s, mask_s, mask_t, mask_t, times 4
    int32x2_t width;      // twice
    int32x2_t next;       // the next row's offset in bytes (width * 4), twice
    int32x2_t row_mask;   // times 4, twice
    int32x2_t base;       // the texels' address, twice
};

static inline LeanWrapLanes lean_wrap_lanes(const LeanTexture& t) {
    return {(int32x4_t){t.mask_s * 4, t.mask_s * 4, t.mask_t * 4, t.mask_t * 4},
            vdup_n_s32(t.width),
            vdup_n_s32(t.width * 4),
            vdup_n_s32(t.row_mask * 4),
            vdup_n_s32((s32)(uintptr_t)t.texels)};
}

// A pair's taps by corner, both pixels in each: the first pixel's in
// bytes 0-3, the second's in bytes 4-7. left/right: the columns of the
// upper row, left1/right1 those of the lower row.
struct LeanPairTaps {
    uint8x8_t left, right, left1, right1;
};

// Each pixel's two words of a row (left and right column) transposed into
// both pixels' left column and both pixels' right column.
static inline void lean_pair_row(uint32x2_t row0, uint32x2_t row1, uint8x8_t* left,
                                 uint8x8_t* right) {
    const uint32x2x2_t t = vtrn_u32(row0, row1);
    *left = vreinterpret_u8_u32(t.val[0]);
    *right = vreinterpret_u8_u32(t.val[1]);
}

// The pair's taps from each pixel's own (upper = A | C, lower = B | D).
static inline LeanPairTaps lean_pair_taps(const LeanTaps& k0, const LeanTaps& k1) {
    LeanPairTaps k;
    lean_pair_row(vreinterpret_u32_u8(k0.upper), vreinterpret_u32_u8(k1.upper), &k.left, &k.left1);
    lean_pair_row(vreinterpret_u32_u8(k0.lower), vreinterpret_u32_u8(k1.lower), &k.right, &k.right1);
    return k;
}

// Both lanes of a vector of addresses moved to core registers in one move
// (GCC moves them one lane at a time, or through the stack).
__attribute__((always_inline)) static inline void lean_lanes_to_core(uint32x2_t at,
                                                                    const u32** lo,
                                                                    const u32** hi) {
    u32 a, b;
    asm("vmov %0, %1, %P2" : "=r"(a), "=r"(b) : "w"(at));
    *lo = (const u32*)(uintptr_t)a;
    *hi = (const u32*)(uintptr_t)b;
}

// Both pixels' taps in the wrap form of 32-bit texels from their columns and
// rows (col0 col1 row0 row1, in bytes), addressed in lanes; neither column is
// the last one.
__attribute__((always_inline)) static inline void lean_taps_pair_at(const LeanWrapLanes& w,
                                                                   int32x4_t cr,
                                                                   LeanPairTaps* k) {
    const int32x2_t r0 = vmul_s32(vget_high_s32(cr), w.width);
    const int32x2_t r1 = vand_s32(vadd_s32(r0, w.next), w.row_mask);
    const int32x2_t at_col = vadd_s32(vget_low_s32(cr), w.base);
    // Row 0 of both, row 1 of both.
    const uint32x2_t at0 = vreinterpret_u32_s32(vadd_s32(r0, at_col));
    const uint32x2_t at1 = vreinterpret_u32_s32(vadd_s32(r1, at_col));
    const u32 *a00, *a01, *a10, *a11;
    lean_lanes_to_core(at0, &a00, &a01);
    lean_lanes_to_core(at1, &a10, &a11);
    // Each row's two words de-interleaved: the first pixel's into lane 0 of
    // the left and right columns, the second's into lane 1.
    const uint32x2x2_t upper = vld2_lane_u32(a01, vld2_dup_u32(a00), 1);
    const uint32x2x2_t lower = vld2_lane_u32(a11, vld2_dup_u32(a10), 1);
    k->left = vreinterpret_u8_u32(upper.val[0]);
    k->right = vreinterpret_u8_u32(upper.val[1]);
    k->left1 = vreinterpret_u8_u32(lower.val[0]);
    k->right1 = vreinterpret_u8_u32(lower.val[1]);
}

// Both pixels' taps in the wrap form of 32-bit texels, addressed in lanes;
// false (and nothing read) when a pixel's left column is the last one, whose
// right-hand neighbour wraps to column 0. INSIDE: known not to be.
template <bool INSIDE = false>
__attribute__((always_inline)) static inline bool lean_taps_pair_wrap(const LeanWrapLanes& w,
                                                                     int32x4_t uv,
                                                                     LeanPairTaps* k) {
    const int32x4_t cr = vandq_s32(vshrq_n_s32(uv, 14), w.masks);  // col0 col1 row0 row1
    if constexpr (!INSIDE) {
        const uint32x2_t last = vceq_s32(vget_low_s32(cr), vget_low_s32(w.masks));
        if (vget_lane_u32(vpmax_u32(last, last), 0) != 0) return false;
    }
    lean_taps_pair_at(w, cr, k);
    return true;
}

// Whether no pixel of a run of r pixels from biased u by du (16.16, wrapping
// as the pixels step) has its left texel column at the last one (mask, of a
// power-of-two width): the columns between the first pixel's and the last
// pixel's, taken without wrapping, are checked. False for a step of 64
// texels or more, whose columns are not followed.
static inline bool lean_run_inside(s32 mask, s32 u, s32 du, s32 r) {
    if ((u32)du + (1u << 22) >= (1u << 23)) return false;
    const s32 c0 = (u >> 16) & mask;
    // The last pixel's column less the first's, exact: |d| < 2^26.
    const s32 d = ((u & 0xFFFF) + (r - 1) * du) >> 16;
    // Both ends inside [0, mask): the first column is at most mask.
    return c0 != mask && (u32)(c0 + d) < (u32)mask;
}

// The pair's filtered texels from the fractions of its pixels (fs and ft:
// each pixel's in all four of its bytes): both pixels' rows filtered in one
// lane set by fs, then their columns by ft.
__attribute__((always_inline)) static inline uint8x8_t lean_filter_pair(const LeanPairTaps& k,
                                                                        uint8x8_t fs,
                                                                        uint8x8_t ft) {
    const uint8x8_t top =
        vshrn_n_u16(vmlal_u8(vmlsl_u8(vshll_n_u8(k.left, 8), k.left, fs), k.right, fs), 8);
    const uint8x8_t bottom =
        vshrn_n_u16(vmlal_u8(vmlsl_u8(vshll_n_u8(k.left1, 8), k.left1, fs), k.right1, fs), 8);
    return vshrn_n_u16(vmlal_u8(vmlsl_u8(vshll_n_u8(top, 8), top, ft), bottom, ft), 8);
}

// The pair's filtered texels: both pixels' rows filtered in one lane set by
// their s fractions, then their columns by their t fractions. BYTE_TABLE
// spreads the fraction bytes by a table look-up (two instructions and a
// constant) instead of shifts and a multiply (three, no constant): cheaper
// in the loops that have a register free for the constant.
template <bool BYTE_TABLE = false>
__attribute__((always_inline)) static inline uint8x8_t lean_filter_pair(const LeanPairTaps& k,
                                                                        int32x4_t uv) {
    // Each lane's fraction byte, bits 8-15 (byte 1), in all four of its bytes.
    uint8x8_t fs, ft;
    if constexpr (BYTE_TABLE) {
        const uint8x8_t byte1 = vcreate_u8(0x0505050501010101ull);
        fs = vtbl1_u8(vreinterpret_u8_s32(vget_low_s32(uv)), byte1);
        ft = vtbl1_u8(vreinterpret_u8_s32(vget_high_s32(uv)), byte1);
    } else {
        const uint32x4_t frac = vshrq_n_u32(vshlq_n_u32(vreinterpretq_u32_s32(uv), 16), 24);
        const uint8x16_t spread =
            vreinterpretq_u8_u32(vmulq_lane_u32(frac, vdup_n_u32(0x01010101u), 0));
        fs = vget_low_u8(spread);
        ft = vget_high_u8(spread);
    }
    return lean_filter_pair(k, fs, ft);
}

// The pair's filtered texels by the form's addressing: the wrap form of
// 32-bit texels in lanes, every other form (and a wrap-form pair at the last
// column) by each pixel's own taps.
template <int FORM, bool INSIDE = false, bool BYTE_TABLE = false>
__attribute__((always_inline)) static inline uint8x8_t lean_bilinear_pair(const LeanTexture& t,
                                                                          const LeanWrapLanes& w,
                                                                          int32x4_t uv) {
    LeanPairTaps taps;
    if (FORM != LEAN_WRAP32 || !lean_taps_pair_wrap<INSIDE>(w, uv, &taps))
        taps = lean_pair_taps(lean_taps<FORM>(t, vgetq_lane_s32(uv, 0), vgetq_lane_s32(uv, 2)),
                              lean_taps<FORM>(t, vgetq_lane_s32(uv, 1), vgetq_lane_s32(uv, 3)));
    return lean_filter_pair<BYTE_TABLE>(taps, uv);
}

// Each pixel's byte 3 (its alpha lane) in all four of its lanes.
static inline uint8x8_t lean_pair_alpha(uint8x8_t c) {
    const uint32x2_t a = vshr_n_u32(vreinterpret_u32_u8(c), 24);
    return vreinterpret_u8_u32(vmul_lane_u32(a, vdup_n_u32(0x01010101u), 0));
}

// Both 16-bit depths of a pair from its 16.8 lanes (lanes 0 and 1 of a
// whole register), limited as lean_depth16 limits them, in one 32-bit store
// (a vector element store takes any alignment).
static inline void lean_store_depth_pair(u16* depth, int32x4_t z24x4) {
    const uint16x4_t z16 = vqshrun_n_s32(z24x4, 8);
    vst1_lane_u32((u32*)(void*)depth, vreinterpret_u32_u16(z16), 0);
}

// The same from the pair's two depth lanes.
static inline void lean_store_depth_pair(u16* depth, int32x2_t z24) {
    lean_store_depth_pair(depth, vcombine_s32(z24, z24));
}

// The pair's shades.
static inline uint8x8_t lean_shade_pair(const LeanPair& q) {
    // The high halves of the accumulators are their 16.16 values shifted
    // down exactly; saturating them to bytes limits as lean_shade does.
    const int16x8x2_t halves =
        vuzpq_s16(vreinterpretq_s16_s32(q.shade0), vreinterpretq_s16_s32(q.shade1));
    return vqmovun_s16(halves.val[1]);
}

// The same narrowed straight into the halves of one register (GCC narrows
// into two registers and copies them together): the first pixel's by a
// shift, the second's as the high halves of shade0 plus the step, so that
// shade1 need not be kept (the wrapping sum is the second's accumulator).
__attribute__((always_inline)) static inline uint8x8_t lean_shade_pair_narrowed(const LeanPair& q) {
    int16x8_t halves;
    asm("vshrn.i32 %e0, %q1, #16" : "=w"(halves) : "w"(q.shade0));
    asm("vaddhn.i32 %f0, %q1, %q2" : "+w"(halves) : "w"(q.shade0), "w"(q.shade_step));
    return vqmovun_s16(halves);
}

// Both written words, byte 3 of each forced to 0xff.
static inline void lean_store_pair(u32* pixel, uint8x8_t c) {
    const uint8x8_t alpha = vcreate_u8(0xFF000000FF000000ull);
    vst1_u32(pixel, vreinterpret_u32_u8(vorr_u8(c, alpha)));
}

// The pair's second word alone (bytes 4-7), byte 3 of it forced to 0xff.
static inline void lean_store_second(u32* pixel, uint8x8_t c) {
    const uint8x8_t alpha = vcreate_u8(0xFF000000FF000000ull);
    vst1_lane_u32(pixel, vreinterpret_u32_u8(vorr_u8(c, alpha)), 1);
}

// --- Pixel quads ----------------------------------------------------------------

// Four neighbouring pixels of a run wholly in front: their positions and
// depths each in the four lanes of one register, so that the addressing,
// the steps and the depth and colour stores are done once for the four.
// The texels and the filter go by the two pairs (pixels 0-1, 2-3) as above.
struct LeanQuad {
    int32x4_t pos;          // the first pixel's biased u and v and its depth (twice)
    int32x4_t shade;        // the first pixel's shade accumulators
    int32x4_t shade_step;   // one pixel's
};

// The wrap form's lanes of a quad's texel addressing, in bytes, built once
// per draw from the pair's (a block that the quad loop reads every step).
// The wrap form's width is its power-of-two size (mask_s + 1), 2^k texels:
// a row's offset row * 2^k * 4 is (v >> (14 - k)) & (mask_t * 2^k * 4), by
// one shift by the signed count k - 14 and one mask, and the next row's is
// (offset + width * 4) & that mask. The loop's constants come first, read
// once a run.
struct LeanQuadLanes {
    u8 bytes[8];         // the filter fractions' byte table: 1 four times, 5 four times
    s32 four[4];         // 4 in every lane
    u16 one[8];          // 1 in every 16-bit lane
    s32 index[4];        // 0, 1, 2, 3: the quad's pixels
    int32x4_t mask_s;    // times 4, in every lane
    int32x4_t row_mask;  // mask_t times the width times 4, in every lane
    int32x4_t base;      // the texels' address, in every lane
    int32x4_t shift;     // k - 14, in every lane
    int32x4_t next;      // the width times 4, in every lane
};
static_assert(sizeof(LeanQuadLanes) == 136);
static_assert(offsetof(LeanQuadLanes, four) == 8 && offsetof(LeanQuadLanes, one) == 24);
static_assert(offsetof(LeanQuadLanes, index) == 40 && offsetof(LeanQuadLanes, mask_s) == 56);
static_assert(offsetof(LeanQuadLanes, base) == 88);
static_assert(offsetof(LeanQuadLanes, next) == 120);

static inline LeanQuadLanes lean_quad_lanes(const LeanWrapLanes& w) {
    const s32 k = __builtin_ctz((u32)vget_lane_s32(w.width, 0));
    return {{1, 1, 1, 1, 5, 5, 5, 5},
            {4, 4, 4, 4},
            {1, 1, 1, 1, 1, 1, 1, 1},
            {0, 1, 2, 3},
            vdupq_lane_s32(vget_low_s32(w.masks), 0),
            vcombine_s32(w.row_mask, w.row_mask),
            vcombine_s32(w.base, w.base),
            vdupq_n_s32(k - 14),
            vcombine_s32(w.next, w.next)};
}


static inline uint8x8_t lean_second_mix(const LeanSecond& k, uint8x8_t t1, const LeanPixel& p) {
    return lean_second_mix(k, t1, p.u(), p.v());
}

// Which parts of the frame a pipeline uses.
enum : int {
    LEAN_USES_DEPTH = 1,   // depth start, near-w guard and whole-run rejection
    LEAN_USES_SHADE = 2,   // shade accumulators
};

// A run's texture values (in texture units) as 16.16 texels, limited to
// +-16000 texels so that they fit; NaN gives 0. The vector unit flushes
// denormal values to 0, which truncate to 0 all the same.
static inline int32x2_t lean_texel_run(float32x2_t st, float32x2_t size) {
    const float32x2_t x = vmul_f32(st, size);
    const float32x2_t limited = vmax_f32(vmin_f32(x, vdup_n_f32(16000.0f)), vdup_n_f32(-16000.0f));
    return vcvt_n_s32_f32(limited, 16);
}

// z < -1 or z > 2 (false for NaN), tested on z's bits in two lanes: above 2
// are the positive bit patterns from 2's successor up to +infinity (lane 0),
// below -1 the negative ones from -1's successor up to -infinity (lane 1).
// Each lane's bits less its start are below its span; a span of 0 (the test
// switched off) holds nothing.
static const uint32x2_t lean_depth_range_span = {0x3F800000u, 0x40000000u};
static inline bool lean_outside_depth_range(float32x2_t z, uint32x2_t span) {
    const uint32x2_t start = {0x40000001u, 0xBF800001u};
    const uint32x2_t outside = vclt_u32(vsub_u32(vreinterpret_u32_f32(z), start), span);
    return vget_lane_u32(vpmax_u32(outside, outside), 0) != 0;
}

// The draw's constants of the run walk, read from the SpanSetup once per span
// (or once per triangle by the fused row loops).
struct LeanRun {
    float32x4_t shade_grad;     // lane order blue, green, red, alpha
    int32x4_t shade_step_fixed;
    float32x4_t step;           // per-pixel change of s/w, t/w, 1/w, z
    float32x2_t size;           // width, height
    float dz;
    s32 budget;                 // the run rejection's starting budget
    s32 z_step;
    s32 bias;                   // depth_bias of the run rejection
    uint32x2_t persp_lanes;     // all ones when perspective, twice
    uint32x2_t nearw_span;      // the depth range test's spans, 0 when near-w clamping is off
    u8 persp;                   // 1: perspective
    u8 persp_shade;             // 1: perspective with a perspective shade
};

static inline LeanRun lean_run(const SpanSetup* s) {
    LeanRun k;
    // dr .. da turned to blue, green, red, alpha (red and blue swapped), and
    // dq, dsq, dtq, dz to dsq, dtq, dq, dz, by lane moves.
    static_assert(offsetof(SpanSetup, da_dx) - offsetof(SpanSetup, dr_dx) == 12);
    static_assert(offsetof(SpanSetup, dz_dx) - offsetof(SpanSetup, dq_dx) == 12);
    const float32x4_t colour = vld1q_f32(&s->dr_dx);
    const uint32x4_t odd_lanes = vreinterpretq_u32_u64(vdupq_n_u64(0xffffffff00000000ull));
    k.shade_grad = vbslq_f32(odd_lanes, colour, vextq_f32(colour, colour, 2));
    k.shade_step_fixed = vld1q_s32(s->dcolour_dx_fixed);
    const float32x4_t turned = vextq_f32(vld1q_f32(&s->dq_dx), vld1q_f32(&s->dq_dx), 1);
    k.step = vcombine_f32(vget_low_f32(turned), vrev64_f32(vget_high_f32(turned)));
    static_assert(offsetof(SpanSetup, tex_height_f) - offsetof(SpanSetup, tex_width_f) == 4);
    k.size = vld1_f32(&s->tex_width_f);
    k.dz = s->dz_dx;
    k.budget = s->zskip_step;
    // z_step and bias: dz_dx_fixed and decal_mode, side by side in both.
    static_assert(offsetof(SpanSetup, decal_mode) - offsetof(SpanSetup, dz_dx_fixed) == 4);
    static_assert(offsetof(LeanRun, bias) - offsetof(LeanRun, z_step) == 4);
    __builtin_memcpy(&k.z_step, &s->dz_dx_fixed, 8);
    // The flags are 0 or 1.
    k.persp = s->perspective;
    k.persp_lanes = vdup_n_u32(0u - k.persp);
    k.persp_shade = s->perspective & s->shade_perspective;
    k.nearw_span = gfx_soft_nearw_enabled() != 0 ? lean_depth_range_span : vdup_n_u32(0);
    return k;
}

// 1/q where q is above 1e-12 and `lanes` all ones, else 0, lane by lane of
// the reciprocals r (whose lanes are 1/q's): q above 1e-12 has bits from
// those of 1e-12's successor up to +infinity.
static inline float32x2_t lean_reciprocals(float32x2_t q, float32x2_t r, uint32x2_t lanes) {
    const float low = 1e-12f;
    u32 low_bits;
    __builtin_memcpy(&low_bits, &low, 4);
    const uint32x2_t above = vcle_u32(vsub_u32(vreinterpret_u32_f32(q), vdup_n_u32(low_bits + 1)),
                                      vdup_n_u32(0x7F800000u - (low_bits + 1)));
    return vreinterpret_f32_u32(vand_u32(vand_u32(above, lanes), vreinterpret_u32_f32(r)));
}

// The same for both lanes of q.
static inline float32x2_t lean_reciprocals(float32x2_t q, uint32x2_t lanes) {
    const float r0 = 1.0f / vget_lane_f32(q, 0);
    const float r1 = 1.0f / vget_lane_f32(vrev64_f32(q), 0);
    return lean_reciprocals(q, vzip_f32(vdup_n_f32(r0), vdup_n_f32(r1)).val[0], lanes);
}

// The same for q in both lanes.
static inline float32x2_t lean_reciprocals(float q, uint32x2_t lanes) {
    return lean_reciprocals(vdup_n_f32(q), vdup_n_f32(1.0f / q), lanes);
}

// What the run walk hands the pixel loop for one run.
struct LeanRunState {
    LeanPixel p;
    int32x4_t pos_step;
    int32x4_t shade_step;
};

// The set-up of a run of r pixels of a span with n left (r = min(n, LEAN_RUN),
// rf = r twice) into out: start and end hold s/w, t/w, 1/w, z at its first
// pixel and r pixels on, iq 1/w at both (0 when affine), shade the colour at
// its first pixel (lane order blue, green, red, alpha). Returns false when
// the stored depths reject the whole run; budget counts down the tries.
// NEAREST: with depth and r > 3, the one read of the stored depths under the
// run also gives their nearest in `nearest` (for the pair paths).
template <int USES, bool NEAREST = false>
__attribute__((always_inline)) static inline bool lean_run_start(const LeanRun& k, const u16* depth,
                                                                 s32 n, s32 r, float32x2_t rf,
                                                                 float32x4_t start, float32x4_t end,
                                                                 float32x4_t shade, float32x2_t iq,
                                                                 s32& budget, LeanRunState& out,
                                                                 s32* nearest = nullptr) {
    constexpr bool with_depth = (USES & LEAN_USES_DEPTH) != 0;
    constexpr bool with_shade = (USES & LEAN_USES_SHADE) != 0;
    s32 z24 = 0;
    if constexpr (with_depth) {
        const float32x2_t z = vdup_lane_f32(vget_high_f32(start), 1);
        z24 = lean_depth_start(z);
        if (lean_outside_depth_range(z, k.nearw_span))
            z24 = gfx_soft_clamp_step(r, k.z_step, vget_lane_f32(z, 0), k.dz);
        if (NEAREST ? n > 3 : budget > 0 && n > 3) {
            s32 farthest;
            if constexpr (NEAREST) lean_run_depth_bounds(depth, r, *nearest, farthest);
            else farthest = lean_run_depth_max(depth, r, n);
            if (budget > 0) {
                const s32 za = lean_depth16(z24);
                const s32 zb = lean_depth16((s32)((u32)z24 + (u32)(r - 1) * (u32)k.z_step));
                const s32 zmin = za < zb ? za : zb;
                if (zmin > (s32)((u32)farthest + (u32)k.bias)) {
                    budget = LEAN_REJECT_REFILL;
                    return false;
                }
                budget--;
            }
        }
    }

    // Texture position and step of the run, in texels, the position biased
    // by half a texel.
    float32x2_t st = vget_low_f32(start);
    float32x2_t dst = vget_low_f32(k.step);
    if (k.persp) {
        const float32x2_t a = vmul_lane_f32(st, iq, 0);
        const float32x2_t diff = vsub_f32(vmul_lane_f32(vget_low_f32(end), iq, 1), a);
        st = a;
        if (r == LEAN_RUN) {
            dst = vmul_n_f32(diff, 0.0625f);
        } else {
            const float f = vget_lane_f32(rf, 0);
            dst = vzip_f32(vdup_n_f32(vget_lane_f32(diff, 0) / f),
                           vdup_n_f32(vget_lane_f32(vrev64_f32(diff), 0) / f))
                      .val[0];
        }
    }
    const int32x2_t pos = vsub_s32(lean_texel_run(st, k.size), vdup_n_s32(0x8000));
    // Position and depth step together in one vector: u, v, z, z.
    out.p.pos = vcombine_s32(pos, vdup_n_s32(z24));
    out.pos_step = vcombine_s32(lean_texel_run(dst, k.size), vdup_n_s32(k.z_step));

    // Shade of the run; the conversions truncate toward zero and saturate.
    int32x4_t shade_start = vdupq_n_s32(0), shade_step = k.shade_step_fixed;
    if constexpr (with_shade) {
        if (k.persp_shade) {
            const float32x4_t a = vmulq_lane_f32(shade, iq, 0);
            const float32x4_t b = vmulq_lane_f32(vmlaq_lane_f32(shade, k.shade_grad, rf, 0), iq, 1);
            const float32x4_t scale = vdupq_n_f32(r == LEAN_RUN ? 0.0625f : 1.0f / vget_lane_f32(rf, 0));
            shade_start = vcvtq_n_s32_f32(a, 16);
            shade_step = vcvtq_n_s32_f32(vmulq_f32(vsubq_f32(b, a), scale), 16);
        } else {
            shade_start = vcvtq_n_s32_f32(shade, 16);
        }
    }
    out.p.shade = shade_start;
    out.shade_step = shade_step;
    return true;
}

// A pixel step that can take two neighbouring pixels at once says so with
// `static constexpr bool pairs = true` and has members
// `pair(colour, depth, LeanPair)`, both of whose pixels pass the depth test,
// `single<TEST>(colour, depth, pixel)`, whose depth test TEST false leaves
// out, `depth_bias()` and `pairs_fit()`, true when the pair step serves the
// draw. The run then goes by pairs: those of pixels that pass the depth test.
template <class Pixel, class = void>
constexpr bool lean_pairs = false;
template <class Pixel>
constexpr bool lean_pairs<Pixel, decltype((void)Pixel::pairs)> = Pixel::pairs;

// A pair step whose draw flags (depth write, background key) are better known
// inside the pair loop has `static constexpr int pair_variants` forms
// `pair<F>(colour, depth, LeanPair)`, F from 0 to pair_variants - 1, and
// `pair_flags()`, the form of the draw: each run picks its form once, so the
// flags are constants of the loop. Without them `pair` is the one form.
template <class Pixel, class = void>
constexpr int lean_pair_variants = 0;
template <class Pixel>
constexpr int lean_pair_variants<Pixel, decltype((void)Pixel::pair_variants)> =
    Pixel::pair_variants;

// A pair step of the wrap form of 32-bit texels says so with `static
// constexpr bool pair_inside = true` and has the texture as `tex`: a run
// none of whose pixels has its left column at the last one
// (lean_run_inside) goes by `pair<F | LEAN_PAIR_INSIDE>`, whose taps skip
// that test.
enum : int { LEAN_PAIR_INSIDE = 8 };
template <class Pixel, class = void>
constexpr bool lean_pair_inside = false;
template <class Pixel>
constexpr bool lean_pair_inside<Pixel, decltype((void)Pixel::pair_inside)> = Pixel::pair_inside;

// A pair step that can also write one pixel of the pair alone says so with
// `static constexpr bool pair_lanes = true`: `pair<F | LEAN_PAIR_FIRST>`
// writes the first pixel only, `pair<F | LEAN_PAIR_SECOND>` the second, and
// both read the other pixel's texels all the same. The run's odd last pixel
// and a pair of which one pixel passes the depth test then go by it, the
// texels one pixel past the run read (the wrap form's columns are checked
// that far).
enum : int { LEAN_PAIR_FIRST = 16, LEAN_PAIR_SECOND = 32 };
template <class Pixel, class = void>
constexpr bool lean_pair_lanes = false;
template <class Pixel>
constexpr bool lean_pair_lanes<Pixel, decltype((void)Pixel::pair_lanes)> = Pixel::pair_lanes;

// A pair step with pair_inside and pair_lanes that can also take four
// pixels at once says so with `static constexpr bool quads = true` and has
// `quad_run<F, NONE, STRETCHES>(colour, depth, end, tail, LeanQuad,
// pos_step, pass)`, F as its pair step's: whole quads from colour and depth
// until depth reaches end (at least one; NONE: none when depth is end), then
// the `tail` (0 to 3) pixels after them, reading the texels of the whole
// quad (of its first pair when tail is 2, of its first pixel when 1); all
// of the pixels pass the depth test. STRETCHES: instead every stretch of the pixels whose bits are set
// in `pass` (bit 0 set) so. A run wholly in front, or a mixed run, then
// goes by quads.
template <class Pixel, class = void>
constexpr bool lean_quads = false;
template <class Pixel>
constexpr bool lean_quads<Pixel, decltype((void)Pixel::quads)> = Pixel::quads;

// A pixel whose draws all test depth without a bias (the row loops' whole-run
// rejection bias then 0 too) says so with `static constexpr bool
// no_depth_bias = true`.
template <class Pixel, class = void>
constexpr bool lean_no_depth_bias = false;
template <class Pixel>
constexpr bool lean_no_depth_bias<Pixel, decltype((void)Pixel::no_depth_bias)> =
    Pixel::no_depth_bias;

// A pixel whose alpha stage can append to the edge list (over the background
// key in a draw with edge_record set) says so with `static constexpr bool
// records_edges = true`. The row loops then draw such a draw's runs in the
// row walker's order, so that the list's entries come in that order too
// (a full list keeps its first entries, and the edge filter lets the last
// entry of a pixel decide).
template <class Pixel, class = void>
constexpr bool lean_records_edges = false;
template <class Pixel>
constexpr bool lean_records_edges<Pixel, decltype((void)Pixel::records_edges)> =
    Pixel::records_edges;

// Such a pair step also takes the wrap lanes as `pair<F>(colour, depth, q,
// wrap)`: the pair loops hand it a copy held in registers.
template <int F, class Pixel>
__attribute__((always_inline)) static inline void lean_pair_step(const Pixel& pixel, u32* colour,
                                                                 u16* depth, const LeanPair& q,
                                                                 const LeanWrapLanes& wrap) {
    if constexpr (lean_pair_inside<Pixel>) pixel.template pair<F>(colour, depth, q, wrap);
    else if constexpr (lean_pair_variants<Pixel> > 0) pixel.template pair<F>(colour, depth, q);
    else pixel.pair(colour, depth, q);
}

// A vector value that the compiler must keep in a register (or its own
// stack slot) from here on instead of reading it again from where it came
// from: GCC otherwise reloads a loop's constants from the pixel object on
// every pair, although registers are free.
template <class V>
__attribute__((always_inline)) static inline V lean_held(V v) {
    asm("" : "+w"(v));
    return v;
}

// The wrap lanes of a pixel with pair_inside, held for a pair loop.
template <class Pixel>
__attribute__((always_inline)) static inline LeanWrapLanes lean_pair_wrap(const Pixel& pixel) {
    if constexpr (lean_pair_inside<Pixel>) {
        const LeanWrapLanes& w = pixel.wrap;
        return {lean_held(w.masks), lean_held(w.width), lean_held(w.next), lean_held(w.row_mask),
                lean_held(w.base)};
    } else {
        const int32x2_t none = vdup_n_s32(0);
        return {vdupq_n_s32(0), none, none, none, none};
    }
}

// The r > 3 pixels of a run wholly in front by quads, for a pixel with
// quads: the whole quads by its quad loop, then the run's last one to three
// pixels by one quad step that writes them (reading, as the pair steps do,
// the texels one pixel past the run).
// STRETCHES: the pixels whose bits are set in `pass` (bit 0 set), r unused.
template <int F, bool NONE = false, bool STRETCHES = false, class Pixel>
__attribute__((always_inline)) static inline void lean_run_quads(const Pixel& pixel, u32* colour,
                                                                 u16* depth, s32 r, LeanPixel p,
                                                                 int32x4_t pos_step,
                                                                 int32x4_t shade_step,
                                                                 u32 pass = 0) {
    LeanQuad q = {p.pos, p.shade, shade_step};
    pixel.template quad_run<F, NONE, STRETCHES>(colour, depth, depth + (r & ~3), r & 3, q,
                                                pos_step, pass);
}

// The run's pixels by pairs: every pixel of it (EVERY, the run known to pass
// the depth test), or those whose bit is set in `pass` (from pixel 0 on).
template <bool EVERY, bool WITH_SHADE, int F, class Pixel>
__attribute__((always_inline)) static inline void lean_run_pairs(const Pixel& pixel, u32* colour,
                                                                 u16* depth, s32 r, u32 pass,
                                                                 LeanPixel p,
                                                                 int32x4_t pos_step,
                                                                 int32x4_t shade_step) {
    if constexpr (EVERY && WITH_SHADE && lean_quads<Pixel>) {
        lean_run_quads<F>(pixel, colour, depth, r, p, pos_step, shade_step);
        return;
    }
    if constexpr (!EVERY) {
        // Straight to the first pixel that passes, the first of the pairs
        // (wrapping products step as the single steps do).
        const s32 skip = __builtin_ctz(pass);
        pass >>= skip;
        colour += skip;
        depth += skip;
        if constexpr (lean_pair_inside<Pixel>) {
            // The count duplicated once (GCC otherwise moves it into a lane
            // through the stack for each product in these loops).
            const int32x4_t skips = vdupq_n_s32(skip);
            p.pos = vmlaq_s32(p.pos, pos_step, skips);
            if constexpr (WITH_SHADE) p.shade = vmlaq_s32(p.shade, shade_step, skips);
        } else {
            p.pos = vmlaq_n_s32(p.pos, pos_step, skip);
            if constexpr (WITH_SHADE) p.shade = vmlaq_n_s32(p.shade, shade_step, skip);
        }
        if constexpr (WITH_SHADE && lean_quads<Pixel>) {
            // The passing pixels by quads, one stretch of them after another
            // (a stretch's last one to three pixels by the quad's tail).
            const u32 after = pass + 1;
            if ((pass & after) == 0)
                lean_run_quads<F, true>(pixel, colour, depth, __builtin_ctz(after), p, pos_step,
                                        shade_step);
            else
                lean_run_quads<F, false, true>(pixel, colour, depth, 0, p, pos_step, shade_step,
                                               pass);
            return;
        }
    }
    // The second pixel one step on; both step by two steps (in the same
    // wrapping arithmetic as two single steps).
    // Both pixels' lanes interleaved: u0 u1 v0 v1 and z0 z1 z0 z1.
    const int32x4x2_t both = vzipq_s32(p.pos, vaddq_s32(p.pos, pos_step));
    const int32x4_t step2 = vaddq_s32(pos_step, pos_step);
    const int32x4x2_t both_step = vzipq_s32(step2, step2);
    const int32x4_t uv_step2 = both_step.val[0];
    const int32x2_t z_step2 = vget_low_s32(both_step.val[1]);
    // With pair steps that write single pixels, the depth lanes' step rides
    // in z24x4's two spare lanes (one register fewer held).
    LeanPair q = {both.val[0], vget_low_s32(both.val[1]), p.shade,
                  vaddq_s32(p.shade, shade_step),
                  lean_pair_lanes<Pixel> ? vcombine_s32(vget_low_s32(both.val[1]), z_step2)
                                         : both.val[1],
                  shade_step};
    const int32x4_t shade_step2 = vaddq_s32(shade_step, shade_step);
    const LeanWrapLanes wrap = lean_pair_wrap(pixel);
    const auto step = [&]() {
        q.uv = vaddq_s32(q.uv, uv_step2);
        q.z24 = vadd_s32(q.z24, z_step2);
        // Only the depth lanes step, by the step in the spare lanes (the
        // pair steps that write single pixels read z24x4, no other).
        if constexpr (lean_pair_lanes<Pixel>)
            asm("vadd.i32 %e0, %e0, %f0" : "+w"(q.z24x4));
        else
            q.z24x4 = vaddq_s32(q.z24x4, both_step.val[1]);
        if constexpr (WITH_SHADE) {
            q.shade0 = vaddq_s32(q.shade0, shade_step2);
            q.shade1 = vaddq_s32(q.shade1, shade_step2);
        }
    };
    if constexpr (EVERY) {
        // r > 3: at least two pairs. The pointers are the loop's only
        // counters (GCC otherwise keeps an index beside them).
        const u16* const pairs_end = depth + (r & ~1);
        do {
            lean_pair_step<F>(pixel, colour, depth, q, wrap);
            step();
            colour += 2;
            depth += 2;
        } while (depth != pairs_end);
        if (r & 1) {
            if constexpr (lean_pair_lanes<Pixel>)
                lean_pair_step<F | LEAN_PAIR_FIRST>(pixel, colour, depth, q, wrap);
            else
                pixel.template single<false>(colour, depth, lean_pair_pixel<0>(q));
        }
    } else {
        // No bit beyond the run's last pixel is set: a pair past it is never
        // drawn.
        for (;;) {
            const u32 two = pass & 3u;
            if (two == 3u) {
                lean_pair_step<F>(pixel, colour, depth, q, wrap);
            } else if constexpr (lean_pair_lanes<Pixel>) {
                if (two == 1u) lean_pair_step<F | LEAN_PAIR_FIRST>(pixel, colour, depth, q, wrap);
                else if (two == 2u)
                    lean_pair_step<F | LEAN_PAIR_SECOND>(pixel, colour, depth, q, wrap);
            } else if (two == 1u) {
                pixel.template single<false>(colour, depth, lean_pair_pixel<0>(q));
            } else if (two == 2u) {
                pixel.template single<false>(colour + 1, depth + 1, lean_pair_pixel<1>(q));
            }
            pass >>= 2;
            if (pass == 0) return;
            colour += 2;
            depth += 2;
            step();
        }
    }
}

// The pixels of one run, out of line: only the pixel loop is live here, and
// the pixel's constants, which no colour or depth store can reach (restrict),
// stay in registers across those stores. (A local copy would do the same,
// but GCC copies a large pixel object through a call to memcpy per run.)
// Everything the pixel calls is inlined here.
// The run's first pixel comes as its two vectors (GCC stores a vector pair
// passed as one argument to the stack on every call).
// What a run's pair paths are handed besides the run: nothing, the nearest
// stored depth under it (lean_run_depth_bounds) or its pass bits
// (lean_run_pass, not 0).
// LEAN_KNOW_ALL: every pixel of the run passes.
enum : int { LEAN_KNOW_NOTHING = 0, LEAN_KNOW_NEAREST = 1, LEAN_KNOW_PASS = 2, LEAN_KNOW_ALL = 3 };

// The pair paths of a run of r > 3 pixels: wholly in front of the stored
// depths by pairs, else the pairs and single pixels that pass. `known` as
// KNOWN says (LEAN_KNOW_NEAREST or LEAN_KNOW_PASS), else the stored depths
// are read here.
template <bool WITH_SHADE, int F, int KNOWN = LEAN_KNOW_NOTHING, class Pixel>
__attribute__((always_inline)) static inline void lean_run_pair_forms(
    const Pixel& pixel, u32* colour, u16* depth, s32 r, LeanPixel p, int32x4_t pos_step,
    int32x4_t shade_step, s32 known = 0) {
    if constexpr (KNOWN == LEAN_KNOW_ALL) {
        lean_run_pairs<true, WITH_SHADE, F>(pixel, colour, depth, r, 0, p, pos_step, shade_step);
        return;
    }
    if constexpr (KNOWN == LEAN_KNOW_PASS) {
        lean_run_pairs<false, WITH_SHADE, F>(pixel, colour, depth, r, (u32)known, p, pos_step,
                                             shade_step);
        return;
    }
    const s32 z_step = vgetq_lane_s32(pos_step, 2);
    if (KNOWN == LEAN_KNOW_NEAREST
            ? lean_run_in_front_of(known, r, p.z24(), z_step, pixel.depth_bias())
            : lean_run_in_front(depth, r, p.z24(), z_step, pixel.depth_bias())) {
        lean_run_pairs<true, WITH_SHADE, F>(pixel, colour, depth, r, 0, p, pos_step, shade_step);
        return;
    }
    const u32 pass =
        lean_run_pass<lean_no_depth_bias<Pixel>>(depth, r, p.z24(), z_step, pixel.depth_bias());
    if (pass != 0)
        lean_run_pairs<false, WITH_SHADE, F>(pixel, colour, depth, r, pass, p, pos_step,
                                             shade_step);
}

// A run of r pixels one by one, each with its depth test.
template <bool WITH_SHADE, class Pixel>
__attribute__((always_inline)) static inline void lean_run_singles(const Pixel& pixel,
                                                                   u32* colour, u16* depth, s32 r,
                                                                   LeanPixel p,
                                                                   int32x4_t pos_step,
                                                                   int32x4_t shade_step) {
    for (s32 i = 0; i < r; i++) {
        pixel.template single<true>(colour + i, depth + i, p);
        p.pos = vaddq_s32(p.pos, pos_step);
        if constexpr (WITH_SHADE) p.shade = vaddq_s32(p.shade, shade_step);
    }
}

// The same for 0 < r < 4, unrolled: no end of a loop held across its pixels
// (in the runs' loop it cost a spill and a reload a pixel; in the pixel
// loops of one run the loop is cheaper). The steps are read from `steps`
// (its pos_step and shade_step) only past the first pixel: a run of one
// never reads them.
template <bool WITH_SHADE, class Pixel, class Steps>
__attribute__((always_inline)) static inline void lean_run_singles_short(
    const Pixel& pixel, u32* colour, u16* depth, s32 r, LeanPixel p, const Steps& steps) {
    pixel.template single<true>(colour, depth, p);
    if (r == 1) return;
    const int32x4_t pos_step = steps.pos_step;
    const int32x4_t shade_step = WITH_SHADE ? steps.shade_step : vdupq_n_s32(0);
    const auto step = [&]() {
        p.pos = vaddq_s32(p.pos, pos_step);
        if constexpr (WITH_SHADE) p.shade = vaddq_s32(p.shade, shade_step);
    };
    step();
    pixel.template single<true>(colour + 1, depth + 1, p);
    if (r == 2) return;
    step();
    pixel.template single<true>(colour + 2, depth + 2, p);
}

// A run of two or three pixels, for a pixel with quads whose draws test
// depth without a bias, z_step the run's depth step: the depth tests first;
// all of them passing, the pixels by the quad step's tail in its form that
// tests the columns itself (cheaper than lean_run_inside for one quad),
// else those that pass one by one.
template <int F, class Pixel, class Steps>
__attribute__((always_inline)) static inline void lean_run_short_quad(
    const Pixel& pixel, u32* colour, u16* depth, s32 r, LeanPixel p, const Steps& steps,
    s32 z_step) {
    const u32 z = (u32)p.z24();
    const s32 z0 = lean_depth16((s32)z), z1 = lean_depth16((s32)(z + (u32)z_step));
    const s32 d0 = depth[0], d1 = depth[1];
    if (d0 >= z0 && d1 >= z1 &&
        (r == 2 || depth[2] >= lean_depth16((s32)(z + 2u * (u32)z_step)))) {
        lean_run_quads<F, true>(pixel, colour, depth, r, p, steps.pos_step, steps.shade_step);
        return;
    }
    if (d0 < z0 && d1 < z1 &&
        (r == 2 || depth[2] < lean_depth16((s32)(z + 2u * (u32)z_step))))
        return;
    lean_run_singles_short<true>(pixel, colour, depth, r, p, steps);
}

// The pair paths of a run of r > 3 pixels in the pair step's form F, in the
// form that skips the last-column test of the wrap form's taps where no pixel
// of the run reaches that column. KNOWN as lean_run_pair_forms.
// A pixel with quads takes every run in the testing form: a quad's test of
// its four columns costs less than the run's own test (a run of 4 to 16
// pixels is one to four quads).
template <bool WITH_SHADE, int F, int KNOWN = LEAN_KNOW_NOTHING, class Pixel>
__attribute__((always_inline)) static inline void lean_run_pair_body(
    const Pixel& pixel, u32* colour, u16* depth, s32 r, LeanPixel p, int32x4_t pos_step,
    int32x4_t shade_step, s32 known = 0) {
    if constexpr (lean_pair_inside<Pixel> && !lean_quads<Pixel>) {
        // Pixels written alone read their neighbour's texels, up to one past
        // the run: a mixed run's pairs start at its first pixel that passes,
        // so an even run's last pixel may be the first of a pair too.
        const s32 read = lean_pair_lanes<Pixel> ? r + 1 : r;
        if (lean_run_inside(pixel.tex.mask_s, p.u(), vgetq_lane_s32(pos_step, 0), read)) {
            lean_run_pair_forms<WITH_SHADE, F | LEAN_PAIR_INSIDE, KNOWN>(
                pixel, colour, depth, r, p, pos_step, shade_step, known);
            return;
        }
    }
    lean_run_pair_forms<WITH_SHADE, F, KNOWN>(pixel, colour, depth, r, p, pos_step, shade_step,
                                              known);
}

// The pair paths of a run in the pair step's form F: a short run pixel by
// pixel, else by pairs. KNOWN as lean_run_pair_forms.
template <bool WITH_SHADE, int F, int KNOWN = LEAN_KNOW_NOTHING, class Pixel>
__attribute__((always_inline)) static inline void lean_run_pair_paths(
    const Pixel& pixel, int flags, u32* colour, u16* depth, s32 r, LeanPixel p,
    int32x4_t pos_step, int32x4_t shade_step, s32 known = 0) {
    if constexpr (F + 1 < lean_pair_variants<Pixel>) {
        if (flags != F) {
            lean_run_pair_paths<WITH_SHADE, F + 1, KNOWN>(pixel, flags, colour, depth, r, p,
                                                          pos_step, shade_step, known);
            return;
        }
    }
    if (r < 4) {
        // Too short for the pair set-up to pay.
        lean_run_singles<WITH_SHADE>(pixel, colour, depth, r, p, pos_step, shade_step);
        return;
    }
    lean_run_pair_body<WITH_SHADE, F, KNOWN>(pixel, colour, depth, r, p, pos_step, shade_step,
                                             known);
}

// The pixels of one run, out of line: only the pixel loop is live here, and
// the pixel's constants, which no colour or depth store can reach (restrict),
// stay in registers across those stores. (A local copy would do the same,
// but GCC copies a large pixel object through a call to memcpy per run.)
// Everything the pixel calls is inlined here.
// The run's first pixel comes as its two vectors (GCC stores a vector pair
// passed as one argument to the stack on every call).
// NEAREST: for a run of r > 3, `nearest` holds the nearest stored depth
// under it (lean_run_depth_bounds).
template <bool WITH_SHADE, bool NEAREST = false, class Pixel>
__attribute__((noinline, flatten)) static void lean_run_pixels_out(
    const Pixel& __restrict pixel, u32* colour, u16* depth, s32 r, int32x4_t pos,
    int32x4_t shade, int32x4_t pos_step, int32x4_t shade_step, s32 nearest = 0) {
    LeanPixel p = {pos, shade};
    if constexpr (lean_pairs<Pixel>) {
        if (pixel.pairs_fit()) {
            int flags = 0;
            if constexpr (lean_pair_variants<Pixel> > 1) flags = pixel.pair_flags();
            lean_run_pair_paths<WITH_SHADE, 0, NEAREST ? LEAN_KNOW_NEAREST : LEAN_KNOW_NOTHING>(
                pixel, flags, colour, depth, r, p, pos_step, shade_step, nearest);
            return;
        }
    }
    for (s32 i = 0; i < r; i++) {
        pixel(colour + i, depth + i, p);
        p.pos = vaddq_s32(p.pos, pos_step);
        if constexpr (WITH_SHADE) p.shade = vaddq_s32(p.shade, shade_step);
    }
}

template <bool WITH_SHADE, class Pixel>
__attribute__((always_inline)) static inline void lean_run_pixels(const Pixel& pixel, u32* colour,
                                                                  u16* depth, s32 r, LeanPixel p,
                                                                  int32x4_t pos_step,
                                                                  int32x4_t shade_step) {
    lean_run_pixels_out<WITH_SHADE>(pixel, colour, depth, r, p.pos, p.shade, pos_step, shade_step);
}

// Walks a span of n > 0 pixels in runs of at most 16 and calls
// pixel(colour, depth, state) for every pixel of every run not rejected whole.
// The pointers handed over are those of the pixel. start holds s/w, t/w,
// 1/w and z at the first pixel, shade its colour in lane order blue, green,
// red, alpha (the vector products round as the scalar ones do), iq is w.
// Inline in every loop, so that the fused row loops keep their constants in
// registers instead of passing them per row.
template <int USES, class Pixel>
__attribute__((always_inline)) static inline void lean_walk(const LeanRun& k, u32* colour,
                                                            u16* depth, s32 n, float32x4_t start,
                                                            float32x4_t shade, float iq,
                                                            Pixel& pixel) {
    constexpr bool with_depth = (USES & LEAN_USES_DEPTH) != 0;
    constexpr bool with_shade = (USES & LEAN_USES_SHADE) != 0;
    s32 budget = k.budget;
    // 1/w at the run's first pixel, twice.
    float32x2_t iq_start = vreinterpret_f32_u32(
        vand_u32(vreinterpret_u32_f32(vdup_n_f32(iq)), k.persp_lanes));
    while (n > 0) {
        const s32 r = n < LEAN_RUN ? n : LEAN_RUN;
        const float32x2_t rf = vcvt_f32_s32(vdup_n_s32(r));
        // The next run's start: every lane steps by r pixels.
        const float32x4_t end = vmlaq_lane_f32(start, k.step, rf, 0);
        const float32x2_t iq_end = lean_reciprocals(vgetq_lane_f32(end, 2), k.persp_lanes);
        LeanRunState run;
        if constexpr (with_depth && lean_pair_inside<std::remove_const_t<Pixel>>) {
            // The one read of the stored depths serves the rejection and the
            // pair paths (for the wrap form's pair steps; in the other loops
            // it cost more in the row loops around it than it saved).
            s32 nearest = 0;
            if (lean_run_start<USES, true>(k, depth, n, r, rf, start, end, shade,
                                           vext_f32(iq_start, iq_end, 1), budget, run, &nearest))
                lean_run_pixels_out<with_shade, true>(pixel, colour, depth, r, run.p.pos,
                                                      run.p.shade, run.pos_step, run.shade_step,
                                                      nearest);
        } else if (lean_run_start<USES>(k, depth, n, r, rf, start, end, shade,
                                        vext_f32(iq_start, iq_end, 1), budget, run)) {
            lean_run_pixels<with_shade>(pixel, colour, depth, r, run.p, run.pos_step,
                                        run.shade_step);
        }
        if (n == r) break;  // the last run: nothing steps on
        start = end;
        shade = vmlaq_lane_f32(shade, k.shade_grad, rf, 0);
        iq_start = iq_end;
        colour += r;
        depth += r;
        n -= r;
    }
}

// The same from the span call's values.
template <int USES, class Pixel>
static inline void lean_walk(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float iq, Pixel& pixel) {
    lean_walk<USES>(lean_run(s), colour, depth, n, (float32x4_t){sq, tq, q, z},
                    (float32x4_t){blue, green, red, alpha}, iq, pixel);
}

// --- Fused row loops -----------------------------------------------------------

// One run of a pass as the row loop's set-up leaves it for the pixel loops
// (a run of up to LEAN_RUN pixels; of a longer one only the last four
// fields are set).
struct LeanRowRun {
    int32x4_t pos;          // u, v (16.16 texels), z24 twice
    int32x4_t pos_step;     // du, dv, the draw's z_step twice
    int32x4_t shade;        // blue, green, red, alpha (16.16)
    int32x4_t shade_step;
    uintptr_t colour;       // its first pixel's colour and depth
    uintptr_t depth;
    s32 n;                  // pixels
    s32 zmin;               // the whole-run rejection's nearest depth, INT_MIN when not tried
};
static_assert(sizeof(LeanRowRun) == 80);
static_assert(offsetof(LeanRowRun, colour) == 64);

// The runs of a pass and the three entries after them.
struct LeanRowRuns {
    LeanRowRun run[GFX_WALK_ROWS_PER_PASS + 3];
};

// One quarter of four runs' records (the field at `field`, four s32): lane
// l of each of the four vectors to run first + l, each run's 16 bytes by one
// interleaving lane store. The four vectors sit in q8-q11 for it (GCC
// otherwise gathers the four vectors of a four-way lane store through the
// stack).
__attribute__((always_inline)) static inline void lean_rows_store(LeanRowRuns& out, s32 first,
                                                                  size_t field,
                                                                  const int32x4x4_t& v) {
    register int32x4_t a asm("q8") = v.val[0];
    register int32x4_t b asm("q9") = v.val[1];
    register int32x4_t c asm("q10") = v.val[2];
    register int32x4_t d asm("q11") = v.val[3];
    char* at = (char*)&out.run[first] + field;
    typedef LeanRowRun Four[4];
    asm("vst4.32 {%e[a][0], %e[b][0], %e[c][0], %e[d][0]}, [%[at]], %[stride]\n\t"
        "vst4.32 {%e[a][1], %e[b][1], %e[c][1], %e[d][1]}, [%[at]], %[stride]\n\t"
        "vst4.32 {%f[a][0], %f[b][0], %f[c][0], %f[d][0]}, [%[at]], %[stride]\n\t"
        "vst4.32 {%f[a][1], %f[b][1], %f[c][1], %f[d][1]}, [%[at]]"
        : "+m"(*(Four*)&out.run[first]), [at] "+r"(at)
        : [a] "w"(a), [b] "w"(b), [c] "w"(c), [d] "w"(d), [stride] "r"(sizeof(LeanRowRun)));
}

// The last four fields of four runs of a pass from `first` on: their
// targets from the found indices, their lengths and zmin.
__attribute__((always_inline)) static inline void lean_rows_meta(const GfxRowWalk& walk,
                                                                 const GfxRowFound& rows,
                                                                 s32 first, int32x4_t n,
                                                                 int32x4_t zmin,
                                                                 LeanRowRuns& out) {
    const int32x4_t index = vld1q_s32(&rows.index[first]);
    lean_rows_store(out, first, offsetof(LeanRowRun, colour),
                    (int32x4x4_t){{vaddq_s32(vdupq_n_s32((s32)(uintptr_t)walk.colour), vshlq_n_s32(index, 2)),
                                   vaddq_s32(vdupq_n_s32((s32)(uintptr_t)walk.depth), vshlq_n_s32(index, 1)),
                                   n, zmin}});
}

// a / n rounded to nearest in every lane, for whole n from 1 to 16 and
// inv_n = 1/n rounded to nearest: the product a * inv_n corrected once by
// the exact remainder a - n * q (a fused multiply-add). The quotient of a
// float by such an n is never closer than 1/32 of a unit in the last place
// to a halfway point between two floats, and the corrected value lies within
// 2^-23 units of it, so it rounds as the divider rounds. (Values the vector
// unit flushes give 0 both ways once converted to texels.)
static inline float32x4_t lean_divide_short(float32x4_t a, float32x4_t n, float32x4_t inv_n) {
    const float32x4_t q = vmulq_f32(a, inv_n);
    return vfmaq_f32(q, vfmsq_f32(a, n, q), inv_n);
}

// 1/q rounded to nearest in every lane for q from 2^-125 to below 2^125:
// the estimate refined by two Newton steps to within a unit in the last
// place, then corrected once by the exact residual 1 - q * y (each step two
// fused multiply-adds). The correction rounds exactly except for a
// significand of all ones, whose reciprocal (just above a halfway point)
// it leaves one unit low. The test suite checks every significand of a
// binade against the divider; the steps scale exactly with q's exponent
// within these bounds.
static inline float32x4_t lean_reciprocal_lanes(float32x4_t q) {
    const float32x4_t one = vdupq_n_f32(1.0f);
    float32x4_t y = vrecpeq_f32(q);
    y = vfmaq_f32(y, y, vfmsq_f32(one, q, y));
    y = vfmaq_f32(y, y, vfmsq_f32(one, q, y));
    y = vfmaq_f32(y, y, vfmsq_f32(one, q, y));
    const uint32x4_t all_ones = vdupq_n_u32(0x7FFFFFu);
    const uint32x4_t frac = vandq_u32(vreinterpretq_u32_f32(q), all_ones);
    return vreinterpretq_f32_u32(
        vsubq_u32(vreinterpretq_u32_f32(y), vceqq_u32(frac, all_ones)));
}

// 1/n rounded to nearest in every lane for whole n from 1 to 16: the
// estimate refined by two Newton steps (each two fused multiply-adds) is
// exact there (the test suite checks each n against the divider).
static inline float32x4_t lean_reciprocal_short(float32x4_t n) {
    const float32x4_t one = vdupq_n_f32(1.0f);
    float32x4_t y = vrecpeq_f32(n);
    y = vfmaq_f32(y, y, vfmsq_f32(one, n, y));
    return vfmaq_f32(y, y, vfmsq_f32(one, n, y));
}

// 1/q0 where q0 is above 1e-12 and `lanes0` all ones, 1/q1 where q1 is
// above 1e-12, else 0, in four lanes (lean_reciprocals lane by lane): in
// lanes while every q taken is positive and below 2^125 (the others are 0
// or below), else by the scalar divider.
// `also`: the lanes of another rare case, which `rare()` handles first on
// the scalar path (any lane set sends the four runs there; the divider's
// quotients are the lanes' own).
template <class Rare>
__attribute__((always_inline)) static inline void lean_reciprocals4(
    float32x4_t q0, float32x4_t q1, uint32x4_t lanes0, float32x4_t& r0, float32x4_t& r1,
    uint32x4_t also, const Rare& rare) {
    const float low = 1e-12f;
    u32 low_bits;
    __builtin_memcpy(&low_bits, &low, 4);
    // The bits as unsigned values: +0 up to 2^125 are those below 2^125's,
    // above 1e-12 those above 1e-12's.
    const uint32x4_t b0 = vandq_u32(vreinterpretq_u32_f32(q0), lanes0);
    const uint32x4_t b1 = vreinterpretq_u32_f32(q1);
    const uint32x4_t large =
        vorrq_u32(vcgeq_u32(vmaxq_u32(b0, b1), vdupq_n_u32(0x7E000000u)), also);
    const uint32x2_t any = vorr_u32(vget_low_u32(large), vget_high_u32(large));
    // Both lanes to core registers in one move (GCC takes a 64-bit lane
    // through the stack).
    u32 any0, any1;
    asm("vmov %0, %1, %P2" : "=r"(any0), "=r"(any1) : "w"(any));
    if (__builtin_expect((any0 | any1) == 0, 1)) {
        const uint32x4_t above = vdupq_n_u32(low_bits);
        r0 = vreinterpretq_f32_u32(
            vandq_u32(vcgtq_u32(b0, above), vreinterpretq_u32_f32(lean_reciprocal_lanes(q0))));
        r1 = vreinterpretq_f32_u32(
            vandq_u32(vcgtq_u32(b1, above), vreinterpretq_u32_f32(lean_reciprocal_lanes(q1))));
        return;
    }
    rare();
    // Bits less those of 1e-12's successor: q above 1e-12 up to +infinity
    // are those up to +infinity's less that.
    const uint32x4_t span = vdupq_n_u32(0x7F800000u - (low_bits + 1));
    const uint32x4_t take0 = vandq_u32(
        vcleq_u32(vsubq_u32(vreinterpretq_u32_f32(q0), vdupq_n_u32(low_bits + 1)), span), lanes0);
    const uint32x4_t take1 = vcleq_u32(vsubq_u32(b1, vdupq_n_u32(low_bits + 1)), span);
    float r[8];
    vst1q_f32(r, q0);
    vst1q_f32(r + 4, q1);
    for (int i = 0; i < 8; i++) r[i] = 1.0f / r[i];
    r0 = vreinterpretq_f32_u32(vandq_u32(take0, vreinterpretq_u32_f32(vld1q_f32(r))));
    r1 = vreinterpretq_f32_u32(vandq_u32(take1, vreinterpretq_u32_f32(vld1q_f32(r + 4))));
}

static inline void lean_reciprocals4(float32x4_t q0, float32x4_t q1, uint32x4_t lanes0,
                                     float32x4_t& r0, float32x4_t& r1) {
    lean_reciprocals4(q0, q1, lanes0, r0, r1, vdupq_n_u32(0), [] {});
}

// The texel values of a coordinate in four lanes (lean_texel_run lane by
// lane), with the size in lane L of `size`.
template <int L>
static inline int32x4_t lean_texel_lanes(float32x4_t x, float32x2_t size) {
    const float32x4_t limited = vmaxq_f32(vminq_f32(vmulq_lane_f32(x, size, L), vdupq_n_f32(16000.0f)),
                                          vdupq_n_f32(-16000.0f));
    return vcvtq_n_s32_f32(limited, 16);
}

// Attribute J of four runs at their first pixels from their edge values e:
// its three coefficients (k: a walk's interleaved coefficients, read here so
// that they hold no registers) times the edge values (multiply, then add, as
// gfx_soft_row_start).
template <int J>
__attribute__((always_inline)) static inline float32x4_t lean_rows_attribute(
    const float32x4x4_t& e, const float* k) {
    constexpr int base = J < 3 ? 3 * J : 8, at = 3 * J - base;
    const float32x4_t c = vld1q_f32(k + base);
    const auto lane = [&](auto i) {
        constexpr int l = decltype(i)::value + at;
        return l < 2 ? vget_low_f32(c) : vget_high_f32(c);
    };
    using L0 = std::integral_constant<int, 0>;
    using L1 = std::integral_constant<int, 1>;
    using L2 = std::integral_constant<int, 2>;
    const float32x4_t x = vmulq_lane_f32(e.val[0], lane(L0()), (at + 0) & 1);
    return vmlaq_lane_f32(vmlaq_lane_f32(x, e.val[1], lane(L1()), (at + 1) & 1), e.val[2],
                          lane(L2()), (at + 2) & 1);
}

// The set-up of four runs of a pass, those from `first` on (found runs, or
// the zero entries after them): for a run of up to LEAN_RUN pixels what
// lean_run_start gives it as one run of n pixels from its start values (as
// gfx_soft_row_start gives them), before the stored depths are looked at;
// each value in its run's lane by the same operations. iq0_lanes: the lanes
// of 1/w at the first pixel. SHADED: the draw is known to be perspective
// (iq0_lanes all ones) with a perspective-correct, not flat shade (else the
// draw's flags say).
// REJECT: 1 when the draw is known to try the whole-run rejection (its
// budget above 0), 0 when known not to, -1 when its budget says.
// Each product of a value that a multiply-add then accumulates onto is taken
// first, so that the multiply-add may consume the value.
template <int USES, bool SHADED, int REJECT = -1>
__attribute__((always_inline)) static inline void lean_rows_setup(const LeanRun& k,
                                                                  const GfxRowWalk& walk,
                                                                  uint32x4_t iq0_lanes,
                                                                  const GfxRowFound& rows,
                                                                  s32 first, LeanRowRuns& out) {
    constexpr bool with_depth = (USES & LEAN_USES_DEPTH) != 0;
    constexpr bool with_shade = (USES & LEAN_USES_SHADE) != 0;
    const bool persp = SHADED || k.persp;
    // The four runs' edge values and lengths, one run per lane.
    const float32x4x4_t e = vld4q_f32((const float*)&rows.e[first]);
    const int32x4_t n = vreinterpretq_s32_f32(e.val[3]);
    const float32x4_t nf = vcvtq_f32_s32(n);
    // A shaded draw without the whole-run rejection reads the draw's steps
    // and texture size once (GCC otherwise reads them again for every use;
    // in the other forms it allocates its registers worse for it).
    constexpr bool hold = SHADED && REJECT == 0;
    float32x4_t held_step = k.step;
    float32x2_t held_size = k.size;
    if constexpr (hold) {
        held_step = lean_held(held_step);
        held_size = lean_held(held_size);
    }
    const auto step = [&] { return hold ? held_step : k.step; };
    const auto size = [&] { return hold ? held_size : k.size; };
    const float32x2_t step_st = vget_low_f32(step());

    int32x4_t z24 = vdupq_n_s32(0);
    int32x4_t zmin = vdupq_n_s32(INT_MIN);
    // The runs whose first depth lies outside the depth range, clamped one
    // by one; without the whole-run rejection of a shaded draw that test
    // shares its rare path with the reciprocals'.
    constexpr bool defer_outside = with_depth && SHADED && REJECT == 0;
    uint32x4_t outside = vdupq_n_u32(0);
    float32x4_t z_start = vdupq_n_f32(0.0f);
    const auto clamp_outside = [&] {
        s32 z24s[4];
        float zs[4];
        u32 out_lanes[4];
        vst1q_s32(z24s, z24);
        vst1q_f32(zs, z_start);
        vst1q_u32(out_lanes, outside);
        for (int i = 0; i < 4; i++) {
            const s32 nr = gfx_soft_found_n(rows, first + i);
            if (out_lanes[i] != 0 && nr > 0 && nr <= LEAN_RUN)
                z24s[i] = gfx_soft_clamp_step(nr, k.z_step, zs[i], k.dz);
        }
        z24 = vld1q_s32(z24s);
    };
    if constexpr (with_depth) {
        const float32x4_t z = lean_rows_attribute<3>(e, walk.tex_k);
        const float32x4_t below2 = vminq_f32(z, vdupq_n_f32(2.0f));
        z24 = vcvtq_s32_f32(vmulq_f32(vmaxq_f32(below2, vdupq_n_f32(-8.0f)),
                                      vdupq_n_f32((float)GFX_SOFT_DEPTH_ONE)));
        // Starts outside the depth range (lean_outside_depth_range lane by
        // lane: z not NaN, below -1 or above 2, which z held within [-1, 2]
        // is not; the vector unit's NaN is always the same) are clamped run
        // by run when the test is on.
        const uint32x4_t held = vceqq_u32(vreinterpretq_u32_f32(vmaxq_f32(below2, vdupq_n_f32(-1.0f))),
                                          vreinterpretq_u32_f32(z));
        outside = vbicq_u32(vdupq_lane_u32(k.nearw_span, 0), held);
        z_start = z;
        if constexpr (!defer_outside) {
            const uint32x2_t any = vorr_u32(vget_low_u32(outside), vget_high_u32(outside));
            // Both lanes to core registers in one move (GCC takes a 64-bit
            // lane through the stack).
            u32 any0, any1;
            asm("vmov %0, %1, %P2" : "=r"(any0), "=r"(any1) : "w"(any));
            if (__builtin_expect((any0 | any1) != 0, 0)) clamp_outside();
        }
        // The whole-run rejection's nearest depth (lean_run_start's zmin),
        // where the draw tries it: the depth at the last pixel as z24 less
        // one step plus n steps (the same sum modulo 2^32).
        if (REJECT < 0 ? k.budget > 0 : REJECT > 0) {
            const int32x4_t z_step = vdupq_n_s32(k.z_step);
            const int32x4_t z_end = vmlaq_s32(vsubq_s32(z24, z_step), n, z_step);
            const int32x4_t near = vreinterpretq_s32_u32(
                vmovl_u16(vmin_u16(vqshrun_n_s32(z24, 8), vqshrun_n_s32(z_end, 8))));
            zmin = vbslq_s32(vcgtq_s32(n, vdupq_n_s32(3)), near, zmin);
        }
    }
    lean_rows_meta(walk, rows, first, n, zmin, out);

    // 1/w at the first pixel and one run on (n pixels).
    float32x4_t iq0 = vdupq_n_f32(0.0f), iq1 = iq0;
    if (persp) {
        const float32x4_t q = lean_rows_attribute<2>(e, walk.tex_k);
        const float32x4_t q_end = vmlaq_lane_f32(q, nf, vget_high_f32(step()), 0);
        // (A draw of the shaded form is perspective in both its flags.)
        if constexpr (defer_outside) {
            lean_reciprocals4(q, q_end, vdupq_n_u32(~0u), iq0, iq1, outside, [&] {
                const uint32x2_t any = vorr_u32(vget_low_u32(outside), vget_high_u32(outside));
                if ((vget_lane_u32(any, 0) | vget_lane_u32(any, 1)) != 0) clamp_outside();
            });
        } else {
            lean_reciprocals4(q, q_end, SHADED ? vdupq_n_u32(~0u) : iq0_lanes, iq0, iq1);
        }
    }

    // 1/n as the divider gives it for runs up to LEAN_RUN pixels (the other
    // lanes are not used).
    const float32x4_t inv_n = lean_reciprocal_short(nf);

    // Texture position and step of each run, in texels, the position biased
    // by half a texel.
    const int32x4_t half = vdupq_n_s32(0x8000);
    float32x4_t u0 = lean_rows_attribute<0>(e, walk.tex_k);
    float32x4_t v0 = lean_rows_attribute<1>(e, walk.tex_k);
    float32x4_t du = vdupq_lane_f32(step_st, 0), dv = vdupq_lane_f32(step_st, 1);
    if (persp) {
        const float32x4_t u = vmulq_f32(u0, iq0);
        const float32x4_t s_end = vmlaq_lane_f32(u0, nf, step_st, 0);
        const float32x4_t v = vmulq_f32(v0, iq0);
        const float32x4_t t_end = vmlaq_lane_f32(v0, nf, step_st, 1);
        u0 = u;
        v0 = v;
        du = lean_divide_short(vsubq_f32(vmulq_f32(s_end, iq1), u0), nf, inv_n);
        dv = lean_divide_short(vsubq_f32(vmulq_f32(t_end, iq1), v0), nf, inv_n);
    }
    lean_rows_store(out, first, offsetof(LeanRowRun, pos),
                    (int32x4x4_t){{vsubq_s32(lean_texel_lanes<0>(u0, size()), half),
                                   vsubq_s32(lean_texel_lanes<1>(v0, size()), half), z24, z24}});
    const int32x4_t z_step = vdupq_n_s32(k.z_step);
    lean_rows_store(out, first, offsetof(LeanRowRun, pos_step),
                    (int32x4x4_t){{lean_texel_lanes<0>(du, size()), lean_texel_lanes<1>(dv, size()),
                                   z_step, z_step}});

    // Shade of each run; the conversions truncate toward zero and saturate.
    const int32x2_t fixed_lo = vget_low_s32(k.shade_step_fixed);
    const int32x2_t fixed_hi = vget_high_s32(k.shade_step_fixed);
    int32x4x4_t shade_start, shade_step = {{vdupq_lane_s32(fixed_lo, 0), vdupq_lane_s32(fixed_lo, 1),
                                            vdupq_lane_s32(fixed_hi, 0), vdupq_lane_s32(fixed_hi, 1)}};
    if constexpr (with_shade) {
        float32x4x4_t shade;
        if (!SHADED && walk.flat) {
            // The flat colour sits in the first coefficient of each shade lane.
            shade.val[0] = vld1q_dup_f32(walk.colour_k + 0);
            shade.val[1] = vld1q_dup_f32(walk.colour_k + 3);
            shade.val[2] = vld1q_dup_f32(walk.colour_k + 6);
            shade.val[3] = vld1q_dup_f32(walk.colour_k + 9);
        } else {
            shade.val[0] = lean_rows_attribute<0>(e, walk.colour_k);
            shade.val[1] = lean_rows_attribute<1>(e, walk.colour_k);
            shade.val[2] = lean_rows_attribute<2>(e, walk.colour_k);
            shade.val[3] = lean_rows_attribute<3>(e, walk.colour_k);
        }
        if (SHADED || k.persp_shade) {
            const float32x2_t grad_lo = vget_low_f32(k.shade_grad);
            const float32x2_t grad_hi = vget_high_f32(k.shade_grad);
            const auto one = [&](int c, float32x2_t grad, int lane) {
                const float32x4_t a = vmulq_f32(shade.val[c], iq0);
                const float32x4_t b = lane == 0 ? vmlaq_lane_f32(shade.val[c], nf, grad, 0)
                                                : vmlaq_lane_f32(shade.val[c], nf, grad, 1);
                shade_start.val[c] = vcvtq_n_s32_f32(a, 16);
                shade_step.val[c] =
                    vcvtq_n_s32_f32(vmulq_f32(vsubq_f32(vmulq_f32(b, iq1), a), inv_n), 16);
            };
            one(0, grad_lo, 0);
            one(1, grad_lo, 1);
            one(2, grad_hi, 0);
            one(3, grad_hi, 1);
        } else {
#pragma GCC unroll 4
            for (int c = 0; c < 4; c++) shade_start.val[c] = vcvtq_n_s32_f32(shade.val[c], 16);
        }
    } else {
#pragma GCC unroll 4
        for (int c = 0; c < 4; c++) shade_start.val[c] = vdupq_n_s32(0);
    }
    lean_rows_store(out, first, offsetof(LeanRowRun, shade), shade_start);
    lean_rows_store(out, first, offsetof(LeanRowRun, shade_step), shade_step);
}

// The set-up of a pass's found runs, four at a time (lean_rows_setup, or
// only the targets, lengths and no rejection for four runs all longer than
// LEAN_RUN), out of line and shared by the pipelines: only the set-up's
// constants are live there, so they stay in registers.
// One group of four runs of a pass from `first` on: lean_rows_setup, or for
// four runs all longer than LEAN_RUN (the zero entries are not) only their
// targets and lengths (they set themselves up in lean_walk).
template <int USES, bool SHADED, int REJECT = -1>
__attribute__((always_inline)) static inline void lean_rows_group(const LeanRun& k,
                                                                  const GfxRowWalk& walk,
                                                                  uint32x4_t iq0_lanes,
                                                                  const GfxRowFound& rows,
                                                                  s32 first, LeanRowRuns& runs) {
    if (gfx_soft_found_n(rows, first) <= LEAN_RUN || gfx_soft_found_n(rows, first + 1) <= LEAN_RUN ||
        gfx_soft_found_n(rows, first + 2) <= LEAN_RUN || gfx_soft_found_n(rows, first + 3) <= LEAN_RUN)
        lean_rows_setup<USES, SHADED, REJECT>(k, walk, iq0_lanes, rows, first, runs);
    else
        lean_rows_meta(walk, rows, first,
                       vreinterpretq_s32_f32(vld4q_f32((const float*)&rows.e[first]).val[3]),
                       vdupq_n_s32(INT_MIN), runs);
}

// ZMIN false: the pass's drawing does not read the runs' whole-run rejection
// depth (lean_rows_setup_runs), which is then left INT_MIN.
// The lanes of 1/w at a row's first pixel: all ones where the draw and the
// triangle are perspective.
static inline uint32x4_t lean_rows_iq0_lanes(const LeanRun& k, const GfxRowWalk& walk) {
    return vdupq_n_u32(0u - (u32)(k.persp & (u8)walk.perspective));
}

// The lanes of 1/w are worked out here, where they are read (the callers
// would hold them across their calls).
template <int USES, bool ZMIN = true>
void lean_rows_setup_pass(const LeanRun& k, const GfxRowWalk& walk, const GfxRowFound& rows,
                          s32 found, LeanRowRuns& runs);
extern template void lean_rows_setup_pass<LEAN_USES_DEPTH | LEAN_USES_SHADE, true>(
    const LeanRun&, const GfxRowWalk&, const GfxRowFound&, s32, LeanRowRuns&);
extern template void lean_rows_setup_pass<LEAN_USES_DEPTH | LEAN_USES_SHADE, false>(
    const LeanRun&, const GfxRowWalk&, const GfxRowFound&, s32, LeanRowRuns&);

// A chooser of a row loop that never hands a run to `other` says so with a
// member type `never`.
template <class Choose, class = void>
constexpr bool lean_never_other = false;
template <class Choose>
constexpr bool lean_never_other<Choose, std::void_t<typename Choose::never>> = true;

// The set-up of a pass's runs for drawing by `pixel` (and `other` where
// use_other says): without their zmin where nothing reads it. The pair
// loops of a pixel whose draws test depth without a bias test each run's
// depths themselves; only runs handed to `other`, and the loop without
// pairs, take the whole-run rejection. (The rejection only spares work.)
template <int USES, class Pixel, class Choose>
__attribute__((always_inline)) static inline void lean_rows_setup_runs(
    const Pixel& pixel, const Choose&, const LeanRun& k, const GfxRowWalk& walk,
    const GfxRowFound& rows, s32 found, LeanRowRuns& runs) {
    if constexpr ((USES & LEAN_USES_DEPTH) != 0 && lean_pairs<Pixel> &&
                  lean_no_depth_bias<Pixel> && lean_never_other<Choose>) {
        if (pixel.pairs_fit()) {
            lean_rows_setup_pass<USES, false>(k, walk, rows, found, runs);
            return;
        }
    }
    lean_rows_setup_pass<USES>(k, walk, rows, found, runs);
}

// Whether the stored depths reject a whole run of n pixels of a pass (its
// zmin set, so n > 3) against depth_bias `bias`.
static inline bool lean_row_run_rejected(s32 zmin, const u16* depth, s32 n, s32 bias) {
    return zmin != INT_MIN && zmin > (s32)((u32)lean_run_depth_max(depth, n, n) + (u32)bias);
}

// A run record's four vectors, its first 64 bytes, by one load (GCC takes
// them by two loads a vector, and the steps again on each path); ONE_LOAD
// false: the record itself, read where its fields are used. (The row loops
// of the pixels whose pair step comes in forms gain by the one load; around
// the general pixel's pair loop GCC lays out its registers worse.) The
// shade and its step land where the quad loop takes them.
struct LeanRunVectors {
    int32x4_t pos, pos_step, shade, shade_step;
};
static_assert(offsetof(LeanRowRun, pos_step) == 16 && offsetof(LeanRowRun, shade) == 32 &&
              offsetof(LeanRowRun, shade_step) == 48);
template <bool ONE_LOAD>
__attribute__((always_inline)) static inline decltype(auto) lean_run_vectors(
    const LeanRowRun* run) {
    if constexpr (!ONE_LOAD) {
        return (*run);
    } else {
        register int32x4_t pos asm("q1");
        register int32x4_t pos_step asm("q2");
        register int32x4_t shade asm("q3");
        register int32x4_t shade_step asm("q4");
        asm("vldmia %[run], {d2-d9}"
            : "=w"(pos), "=w"(pos_step), "=w"(shade), "=w"(shade_step)
            : [run] "r"(run), "m"(*run));
        return LeanRunVectors{pos, pos_step, shade, shade_step};
    }
}

// The runs of a pass from `run` to `end` with the pair step in form F: a run
// of up to LEAN_RUN pixels is rejected by the stored depths (its zmin set,
// against reject_bias) or drawn, a short one pixel by pixel; the one read of
// its stored depths gives both the rejection's farthest depth and the pair
// paths' nearest. use_other(colour, n) hands a run to `other`, whose loop
// is its own. Returns whether a longer run was passed over.
template <int USES, int F, class Pixel, class Choose, class Other>
__attribute__((always_inline)) static inline bool lean_row_runs_pairs(
    const Pixel& pixel, int flags, const LeanRowRun* run, const LeanRowRun* end, s32 reject_bias,
    const Choose& use_other, const Other& other) {
    constexpr bool with_depth = (USES & LEAN_USES_DEPTH) != 0;
    constexpr bool with_shade = (USES & LEAN_USES_SHADE) != 0;
    if constexpr (F + 1 < lean_pair_variants<Pixel>) {
        if (flags != F)
            return lean_row_runs_pairs<USES, F + 1>(pixel, flags, run, end, reject_bias,
                                                    use_other, other);
    }
    bool longer = false;
    // The draw's depth step (that of every run up to LEAN_RUN pixels; a
    // longer run's record leaves it unset), and its multiples for the depth
    // tests in lanes.
    LeanGroupSteps group_steps;
    if constexpr (with_depth && lean_no_depth_bias<Pixel>) {
        const LeanRowRun* first = run;
        while (first != end && first->n > LEAN_RUN) first++;
        if (first == end) return run != end;
        lean_group_steps_set(group_steps, first->pos_step);
    }
    for (; run != end; run++) {
        const s32 n = run->n;
        if (n > LEAN_RUN) {
            longer = true;
            continue;
        }
        u32* colour = (u32*)run->colour;
        u16* depth = (u16*)run->depth;
        decltype(auto) v = lean_run_vectors<(lean_pair_variants<Pixel> > 0)>(run);
        const LeanPixel p = {v.pos, v.shade};
        if (use_other(colour, n)) {
            if (with_depth && lean_row_run_rejected(run->zmin, depth, n, reject_bias)) continue;
            lean_run_pixels<with_shade>(other, colour, depth, n, p, v.pos_step,
                                        v.shade_step);
            continue;
        }
        if (n < 4) {
            // Too short for the pair set-up to pay (every found run has a
            // pixel), but two or three pixels all in front go by one quad.
            if constexpr (with_depth && with_shade && lean_no_depth_bias<Pixel> &&
                          lean_quads<Pixel>) {
                if (n > 1) {
                    lean_run_short_quad<F>(pixel, colour, depth, n, p, v, group_steps.steps[1]);
                    continue;
                }
            }
            lean_run_singles_short<with_shade>(pixel, colour, depth, n, p, v);
            continue;
        }
        if constexpr (with_depth && lean_no_depth_bias<Pixel>) {
            // Every pixel's depth test at once: the run rejected, drawn whole
            // or drawn where its pixels pass, from one read of the depths.
            s32 t;
            const u32 groups = lean_run_groups(depth, n, v.pos, group_steps, t);
            if (groups == 0) continue;
            // Each path's shade step held on its own (GCC otherwise works out
            // the paths' doubled steps once before them and spills it).
            if (groups == lean_run_groups_all(n))
                lean_run_pair_body<with_shade, F, LEAN_KNOW_ALL>(
                    pixel, colour, depth, n, p, v.pos_step, lean_held(v.shade_step));
            else
                lean_run_pair_body<with_shade, F, LEAN_KNOW_PASS>(
                    pixel, colour, depth, n, p, v.pos_step, lean_held(v.shade_step),
                    (s32)lean_run_groups_pass(groups, t));
        } else if constexpr (with_depth) {
            s32 nearest, farthest;
            lean_run_depth_bounds(depth, n, nearest, farthest);
            if (run->zmin > (s32)((u32)farthest + (u32)reject_bias)) continue;
            lean_run_pair_body<with_shade, F, LEAN_KNOW_NEAREST>(pixel, colour, depth, n, p, v.pos_step,
                                                    v.shade_step, nearest);
        } else {
            lean_run_pair_body<with_shade, F>(pixel, colour, depth, n, p, v.pos_step,
                                              v.shade_step);
        }
    }
    return longer;
}

// The runs of a pass up to LEAN_RUN pixels, out of line (see
// lean_run_pixels_out): the pixel's constants stay in registers across runs
// and a run costs no call. Returns whether a longer run was passed over
// (lean_walk draws those).
template <int USES, class Pixel, class Choose, class Other>
__attribute__((noinline, flatten)) static bool lean_row_runs_out(
    const Pixel& __restrict pixel, const LeanRowRun* run, const LeanRowRun* end, s32 reject_bias,
    const Choose& use_other, const Other& other) {
    constexpr bool with_depth = (USES & LEAN_USES_DEPTH) != 0;
    constexpr bool with_shade = (USES & LEAN_USES_SHADE) != 0;
    if constexpr (lean_pairs<Pixel>) {
        if (pixel.pairs_fit()) {
            int flags = 0;
            if constexpr (lean_pair_variants<Pixel> > 1) flags = pixel.pair_flags();
            return lean_row_runs_pairs<USES, 0>(pixel, flags, run, end, reject_bias, use_other,
                                                other);
        }
    }
    bool longer = false;
    for (; run != end; run++) {
        const s32 n = run->n;
        if (n > LEAN_RUN) {
            longer = true;
            continue;
        }
        u32* colour = (u32*)run->colour;
        u16* depth = (u16*)run->depth;
        if (with_depth && lean_row_run_rejected(run->zmin, depth, n, reject_bias)) continue;
        LeanPixel p = {run->pos, run->shade};
        if (use_other(colour, n)) {
            lean_run_pixels<with_shade>(other, colour, depth, n, p, run->pos_step,
                                        run->shade_step);
            continue;
        }
        for (s32 i = 0; i < n; i++) {
            pixel(colour + i, depth + i, p);
            p.pos = vaddq_s32(p.pos, run->pos_step);
            if constexpr (with_shade) p.shade = vaddq_s32(p.shade, run->shade_step);
        }
    }
    return longer;
}

// The runs first to end - 1 of a pass longer than LEAN_RUN, each walked by
// lean_walk from its start values, out of line (a pass of short runs does
// not come here).
template <int USES, class Pixel, class Choose, class Other>
__attribute__((noinline)) static void lean_rows_long(const LeanRun& k, const GfxRowWalk& walk,
                                                     uint32x4_t iq0_lanes, const GfxRowFound& rows,
                                                     const LeanRowRuns& runs, s32 first, s32 end,
                                                     const Pixel& pixel, const Choose& use_other,
                                                     const Other& other) {
    for (const LeanRowRun *run = runs.run + first, *stop = runs.run + end; run != stop; run++) {
        const s32 n = run->n;
        u32* colour = (u32*)run->colour;
        u16* depth = (u16*)run->depth;
        if (n > LEAN_RUN) {
            const bool use = use_other(colour, n);
            float32x4_t start, shade;
            gfx_soft_row_start(walk, rows.e[run - runs.run], start, shade);
            const float iq = vget_lane_f32(
                lean_reciprocals(vget_high_f32(start), vget_low_u32(iq0_lanes)), 0);
            if (use)
                lean_walk<USES>(k, colour, depth, n, start, shade, iq, other);
            else
                lean_walk<USES>(k, colour, depth, n, start, shade, iq, pixel);
        }
    }
}

// The found runs of a pass in their order, for a draw that records edge
// pixels: each stretch of runs up to LEAN_RUN pixels by lean_row_runs_out,
// each stretch of longer ones by lean_rows_long.
template <int USES, class Pixel, class Choose, class Other>
__attribute__((noinline)) static void lean_rows_in_order(const LeanRun& k, const GfxRowWalk& walk,
                                                         uint32x4_t iq0_lanes,
                                                         const GfxRowFound& rows,
                                                         const LeanRowRuns& runs, s32 found,
                                                         const Pixel& pixel, const Choose& use_other,
                                                         const Other& other) {
    for (s32 i = 0; i < found;) {
        s32 end = i;
        while (end < found && runs.run[end].n <= LEAN_RUN) end++;
        if (end > i)
            lean_row_runs_out<USES>(pixel, runs.run + i, runs.run + end, k.bias, use_other, other);
        for (i = end; end < found && runs.run[end].n > LEAN_RUN;) end++;
        if (end > i)
            lean_rows_long<USES>(k, walk, iq0_lanes, rows, runs, i, end, pixel, use_other, other);
        i = end;
    }
}

// A pipeline's loop over whole rows of a triangle: the row walk with the
// draw's run constants and pixel built once. The rows go in passes of three
// steps: the row walk finds the rows' runs; then the runs are set up four at
// a time, each in a lane; then one out-of-line loop takes the pass's runs,
// each rejected by the stored depths (no other row of the triangle draws
// those pixels meanwhile) or drawn; runs longer than LEAN_RUN go to lean_walk
// after it (or between, in order, for a draw that records edge pixels). Each
// step keeps its own constants in registers.
// use_other(colour, n) picks `other` in place of `pixel` for a row's run.
template <int USES, class Pixel, class Choose, class Other>
static inline s32 lean_rows(const SoftTriangle* tri, s32 first_row, s32 end_row,
                            const Pixel& pixel, const Choose& use_other, const Other& other) {
    const LeanRun k = lean_run(tri->setup);
    // The walk's values that the set-up reads (gfx_soft_row_walk_values but
    // the row search's coverage and stride, which a triangle of one pass
    // takes from the triangle). Its flat and perspective bytes, side by side
    // in both records, are 0 or 1.
    GfxRowWalk walk;
    gfx_soft_row_walk_coefficients(walk, tri);
    static_assert(offsetof(SoftTriangle, perspective) - offsetof(SoftTriangle, flat) == 1);
    static_assert(offsetof(GfxRowWalk, perspective) - offsetof(GfxRowWalk, flat) == 1);
    __builtin_memcpy(&walk.flat, &tri->flat, 2);
    walk.colour = tri->colour;
    walk.depth = tri->depth;
    // The runs of a pass and three zero entries after them, read four at a
    // time by the set-up.
    GfxRowFound rows;
    LeanRowRuns runs;
    // Without depth and shade the set-up is in line and reads the lanes of
    // 1/w at a row's first pixel: held from here (the others work them out
    // where they are read).
    const uint32x4_t iq0_lanes0 =
        vdupq_n_u32(USES == 0 ? 0u - (u32)(k.persp & tri->perspective) : 0u);
    // Whether the pass's runs go in their order (lean_records_edges).
    const bool in_order = lean_records_edges<Pixel> && tri->setup->edge_record != 0;
    // The set-up and drawing of a pass's found runs.
    const auto draw = [&](s32 found) {
        if constexpr (USES == 0) {
            // Without depth and shade the set-up is short: in line.
            for (s32 i = 0; i < found; i += 4)
                lean_rows_group<0, false>(k, walk, iq0_lanes0, rows, i, runs);
        } else {
            lean_rows_setup_runs<USES>(pixel, use_other, k, walk, rows, found, runs);
        }
        if constexpr (lean_records_edges<Pixel>) {
            if (in_order) {
                lean_rows_in_order<USES>(k, walk,
                                         USES == 0 ? iq0_lanes0 : lean_rows_iq0_lanes(k, walk),
                                         rows, runs, found, pixel, use_other, other);
                return;
            }
        }
        if (lean_row_runs_out<USES>(pixel, runs.run, runs.run + found, k.bias, use_other, other))
            lean_rows_long<USES>(k, walk, USES == 0 ? iq0_lanes0 : lean_rows_iq0_lanes(k, walk),
                                 rows, runs, 0, found, pixel, use_other, other);
    };
    // A triangle of one pass: its row search takes the edges from the
    // triangle.
    if (end_row - first_row <= GFX_WALK_ROWS_PER_PASS) {
        draw(gfx_soft_row_find(tri, first_row, end_row, rows));
        return rows.pixels;
    }
    // Of more passes: from the walk, worked out once (the same steps as
    // draw, in a loop of their own).
    walk.coverage = tri->coverage;
    walk.stride = tri->stride;
    gfx_soft_row_edges(walk.edges, tri);
    const uint32x4_t iq0_lanes = lean_rows_iq0_lanes(k, walk);
    s32 drawn = 0;
    for (s32 y = first_row; y < end_row; y += GFX_WALK_ROWS_PER_PASS) {
        const s32 found = gfx_soft_row_find(walk, y, gfx_soft_pass_end(y, end_row), rows);
        if constexpr (USES == 0) {
            for (s32 i = 0; i < found; i += 4)
                lean_rows_group<0, false>(k, walk, iq0_lanes, rows, i, runs);
        } else {
            lean_rows_setup_runs<USES>(pixel, use_other, k, walk, rows, found, runs);
        }
        drawn += rows.pixels;
        if constexpr (lean_records_edges<Pixel>) {
            if (in_order) {
                lean_rows_in_order<USES>(k, walk, iq0_lanes, rows, runs, found, pixel, use_other,
                                         other);
                continue;
            }
        }
        if (!lean_row_runs_out<USES>(pixel, runs.run, runs.run + found, k.bias, use_other, other))
            continue;
        lean_rows_long<USES>(k, walk, iq0_lanes, rows, runs, 0, found, pixel, use_other, other);
    }
    return drawn;
}

// No run goes to another pixel (one object for all: its address needs no
// stack).
struct LeanNoOther {
    typedef void never;
    bool operator()(u32*, s32) const { return false; }
};
static constexpr LeanNoOther lean_no_other = {};

template <int USES, class Pixel>
static inline s32 lean_rows(const SoftTriangle* tri, s32 first_row, s32 end_row,
                            const Pixel& pixel) {
    return lean_rows<USES>(tri, first_row, end_row, pixel, lean_no_other, pixel);
}

typedef s32 (*LeanRowsFunction)(const SoftTriangle* tri, s32 first_row, s32 end_row);

// One specialised loop of a pipeline with a fused row loop: the span form
// and the row form of the same pixel.
struct LeanLoop {
    SpanFunction span;
    LeanRowsFunction rows;
};

// --- Alpha output stage -------------------------------------------------------

// Constants of the alpha output stage, read once per span.
struct LeanAlphaStage {
    s32 threshold;
    u8 key_test;        // blend_always 0: partial alpha over the key colour stays unblended
    u8 record_edges;
    u32 key_colour;
    u32 key_mask;
};

static inline LeanAlphaStage lean_alpha_stage(const SpanSetup* s) {
    return {s->coverage_level, (u8)(s->edge_flags == 0), s->edge_record, (u32)s->backdrop,
            (u32)s->backdrop_mask};
}

// Colour c with alpha a (0..255) at the pixel, a at or above the threshold:
// opaque it is written; partial over untouched background (stored depth
// 0xffff and the key colour) it is written unblended and recorded as an edge
// pixel with depth `edge_depth`; else blended over the destination.
static inline void lean_alpha_write(const LeanAlphaStage& st, u32* pixel, u16 stored, uint8x8_t c,
                                    s32 a, u16 edge_depth) {
    if (a > 254) {
        lean_store(pixel, c);
        return;
    }
    const u32 dest = *pixel;
    if (st.key_test && stored == 0xFFFF && (dest & st.key_mask) == st.key_colour) {
        if (st.record_edges) gfx_soft_record_edge_pixel(pixel, (u8)a, edge_depth);
        lean_store(pixel, c);
        return;
    }
    lean_store(pixel, lean_mix255(c, lean_word(dest), vdup_n_u8((u8)a)));
}

// The whole stage: below the threshold nothing is written (returns false).
static inline bool lean_alpha_output(const LeanAlphaStage& st, u32* pixel, u16 stored,
                                     uint8x8_t c, s32 a, u16 edge_depth) {
    if (a < st.threshold) return false;
    lean_alpha_write(st, pixel, stored, c, a, edge_depth);
    return true;
}

// The pair form of the stage's blend: colour x over the stored words dest by
// each pixel's four alpha lanes a (a blend by 255 gives x itself); with KEY a
// pixel over untouched background (stored depth 0xffff and the key colour)
// takes x unblended. Byte 3 of both words forced to 0xff; the alpha
// threshold is left to the caller.
template <bool KEY>
__attribute__((always_inline)) static inline uint8x8_t lean_blend_pair(const LeanAlphaStage& st,
                                                                      const u16* depth,
                                                                      uint32x2_t dest,
                                                                      uint8x8_t x, uint8x8_t a) {
    uint8x8_t out = lean_mix255(x, vreinterpret_u8_u32(dest), a);
    if constexpr (KEY) {
        const uint32x2_t stored = {depth[0], depth[1]};
        const uint32x2_t keyed =
            vand_u32(vceq_u32(stored, vdup_n_u32(0xFFFF)),
                     vceq_u32(vand_u32(dest, vdup_n_u32(st.key_mask)), vdup_n_u32(st.key_colour)));
        out = vbsl_u8(vreinterpret_u8_u32(keyed), x, out);
    }
    return vorr_u8(out, vcreate_u8(0xFF000000FF000000ull));
}
