// The pixel of the two lean pipelines that combine a texel with the shade and
// end in the alpha output stage: the lean alpha pipeline (texel times shade)
// and the lean lerp pipeline (the constant colour moved toward the shade by
// the texel). Both have one 32-bit texture, one 16-bit texture or two 32-bit
// ones, either addressing form, fog or none, and an alpha source; each
// combination is its own instantiation, chosen once per span.
//
// Per pixel, in this order: the depth test (stored + depth_bias >= z16; a
// hidden pixel reads no texel); the four taps of the first texture by the
// loop's addressing form; in the one-texture general loops whose alpha
// follows the texel, the alpha skip (taps ORed below threshold << 24: the
// alpha test would fail anyway); the filter T1, and with a second texture the
// per-lane mix T; the combine X of T and the shade S; the alpha A from the
// loop's source; the alpha test (A below the threshold draws nothing); the fog
// step F = div255((255 - f) * X + f * fog) with f the shade's alpha; the rest
// of the alpha output stage (opaque, unblended over the background key with
// an edge record, or blended); the write with byte 3 forced to 0xff, and z16
// when depth_write is set. The loops without alpha leave out the alpha source,
// the test and the stage.
//
// const_alpha is 0..255 as the setup gives it: the blend of source 3 takes
// its low byte, and the alpha skip relies on it (A never exceeds T3 in the
// loops that skip).
#pragma once

#include "gfx/soft/soft_pipe_lean_frame.h"

// How texel and shade combine.
enum : int {
    SHADED_MODULATE = 0,  // div255(T * S)
    SHADED_LERP = 1,      // lerp_colour moved toward S by T
};

// Texture kinds: one 32-bit, one 16-bit, or two (both 32-bit).
enum : int { SHADED_TEX32 = 0, SHADED_TEX16 = 1, SHADED_TWO = 2 };

// Where the alpha of a pixel comes from. Without fog only the combined
// colour, the texel and the shade exist.
enum : int {
    SHADED_A_COLOUR = 0,       // X3, the combined colour's alpha
    SHADED_A_TEXEL = 1,        // T3
    SHADED_A_SHADE = 2,        // S3
    SHADED_A_CONST = 3,        // const_alpha
    SHADED_A_CONST_TEXEL = 4,  // div255(const_alpha * T3)
    SHADED_OPAQUE = 5,         // no alpha stage
};

constexpr int shaded_form(int tex, bool wrap) {
    return wrap ? (tex == SHADED_TEX16 ? LEAN_WRAP16 : LEAN_WRAP32)
                : (tex == SHADED_TEX16 ? LEAN_GENERAL16 : LEAN_GENERAL32);
}

// The source class of a draw with alpha: alpha_source 0, 1, 2, 3 or other
// with fog; 0, 1 or other (the shade) without. Negative values are other.
static inline int shaded_source_class(const SpanSetup* s) {
    const u32 source = (u32)s->cycle_mode;
    if (s->fog_on) return source < 4 ? (int)source : SHADED_A_CONST_TEXEL;
    return source < 2 ? (int)source : SHADED_A_SHADE;
}

static inline int shaded_texture_kind(const SpanSetup* s) {
    return s->detail_on ? SHADED_TWO : s->texels16 ? SHADED_TEX16 : SHADED_TEX32;
}

template <int COMBINE, int TEX, bool WRAP, bool FOG, int SOURCE>
struct ShadedPixel {
    static constexpr int FORM = shaded_form(TEX, WRAP);
    static constexpr bool BLEND = SOURCE != SHADED_OPAQUE;
    static constexpr bool records_edges = BLEND;  // lean_alpha_write
    // Sources whose alpha is always a byte (the constant ones may lie outside).
    static constexpr bool BYTE_ALPHA =
        SOURCE == SHADED_A_COLOUR || SOURCE == SHADED_A_TEXEL || SOURCE == SHADED_A_SHADE;
    // Only one-texture general loops whose alpha follows the texel skip.
    static constexpr bool SKIPS = BLEND && !WRAP && TEX != SHADED_TWO &&
                                  (SOURCE == SHADED_A_COLOUR || SOURCE == SHADED_A_TEXEL ||
                                   SOURCE == SHADED_A_CONST_TEXEL);

    LeanTexture tex;
    LeanWrapLanes wrap;   // the wrap form's addressing in lanes, for pairs
    LeanSecond second;
    LeanAlphaStage stage;
    uint8x8_t fog;
    uint8x8_t constant;   // lerp_colour
    uint8x8_t threshold8; // the alpha threshold in every lane (pairs: 0..255)
    s32 const_alpha;
    u32 skip_word;        // 0 never skips
    s32 bias;
    u8 depth_write;
    s8 pair_form;         // pair_flags(), or -1 where the pair step does not serve the draw

    inline void operator()(u32* colour, u16* depth, const LeanPixel& p) const {
        single<true>(colour, depth, p);
    }

    // The pixel; TEST false leaves out the depth test (known to pass).
    template <bool TEST>
    __attribute__((always_inline)) inline void single(u32* colour, u16* depth,
                                                      const LeanPixel& p) const {
        const s32 z16 = lean_depth16(p.z24());
        const u16 stored = *depth;
        if (TEST && (s32)((u32)stored + (u32)bias) < z16) return;
        const LeanTaps taps = lean_taps<FORM>(tex, p.u(), p.v());
        if constexpr (SKIPS) {
            if (lean_taps_or(taps) < skip_word) return;
        }
        uint8x8_t t = lean_filter(taps, p);
        if constexpr (TEX == SHADED_TWO) t = lean_second_mix(second, t, p);
        const uint8x8_t sh = lean_shade_low(p.shade);
        uint8x8_t x;
        if constexpr (COMBINE == SHADED_MODULATE) x = lean_div255(vmull_u8(t, sh));
        else x = lean_lerp(constant, sh, t);
        s32 a = 255;
        if constexpr (SOURCE == SHADED_A_COLOUR) a = vget_lane_u8(x, 3);
        if constexpr (SOURCE == SHADED_A_TEXEL) a = vget_lane_u8(t, 3);
        if constexpr (SOURCE == SHADED_A_SHADE) a = vget_lane_u8(sh, 3);
        if constexpr (SOURCE == SHADED_A_CONST) a = const_alpha;
        if constexpr (SOURCE == SHADED_A_CONST_TEXEL)
            a = gfx_soft_div255(const_alpha * vget_lane_u8(t, 3));
        if constexpr (BLEND) {
            if (a < stage.threshold) return;
        }
        if constexpr (FOG) x = lean_mix255(fog, x, vdup_lane_u8(sh, 3));
        if constexpr (BYTE_ALPHA) {
            // Without the background key the stage is the blend alone, and a
            // blend by 255 gives x itself: no test of the opaque case.
            if (__builtin_expect(stage.key_test, 0))
                lean_alpha_write(stage, colour, stored, x, a, depth_write ? (u16)z16 : stored);
            else
                lean_store(colour, lean_mix255(x, lean_word(*colour), vdup_n_u8((u8)a)));
        } else if constexpr (BLEND) {
            lean_alpha_write(stage, colour, stored, x, a, depth_write ? (u16)z16 : stored);
        } else {
            lean_store(colour, x);
        }
        if (depth_write) *depth = (u16)z16;
    }

    // One texture without the alpha skip also goes two neighbouring pixels
    // at a time (both passing the depth test) on the pair's byte lanes, each
    // written only where its alpha test passes. Over the background key a
    // pixel is written unblended in its lanes; draws that record edge pixels
    // there, and thresholds or constant alphas outside the byte range, keep
    // the single step.
    static constexpr bool pairs =
        TEX != SHADED_TWO && !SKIPS && SOURCE != SHADED_A_CONST_TEXEL;
    inline s32 depth_bias() const { return bias; }
    // Both answers are the draw's, worked out once by shaded_pixel: each run
    // reads one byte.
    inline bool pairs_fit() const { return pair_form >= 0; }
    inline bool pairs_serve() const {
        if constexpr (!BLEND) return true;
        return (u32)stage.threshold <= 255u && !(stage.key_test && stage.record_edges) &&
               (SOURCE != SHADED_A_CONST || (u32)const_alpha <= 255u);
    }

    // The pair step in one form per combination of the draw's flags, so that
    // they are constants of the pair loop: bit 0 the depth write, bit 1 the
    // background key test (blended loops only).
    static constexpr int PAIR_DEPTH_WRITE = 1, PAIR_KEY = 2;
    static constexpr int pair_variants = BLEND ? 4 : 2;
    static constexpr bool pair_inside = FORM == LEAN_WRAP32;
    // A run's odd last pixel and a pair with one pixel in front go by the
    // pair step with one pixel written.
    static constexpr bool pair_lanes = true;
    inline int pair_flags() const { return pair_form; }
    inline int pair_form_of_draw() const {
        return (depth_write != 0 ? PAIR_DEPTH_WRITE : 0) |
               (BLEND && stage.key_test ? PAIR_KEY : 0);
    }

    template <int F>
    __attribute__((always_inline)) inline void pair(u32* colour, u16* depth,
                                                    const LeanPair& q) const {
        pair<F>(colour, depth, q, wrap);
    }
    template <int F>
    __attribute__((always_inline)) inline void pair(u32* colour, u16* depth, const LeanPair& q,
                                                    const LeanWrapLanes& w) const {
        constexpr bool DEPTH_WRITE = (F & PAIR_DEPTH_WRITE) != 0;
        constexpr bool FIRST = (F & LEAN_PAIR_FIRST) != 0, SECOND = (F & LEAN_PAIR_SECOND) != 0;
        const uint8x8_t t = lean_bilinear_pair<FORM, (F & LEAN_PAIR_INSIDE) != 0, true>(tex, w, q.uv);
        const uint8x8_t sh = lean_shade_pair_narrowed(q);
        uint8x8_t x;
        if constexpr (COMBINE == SHADED_MODULATE) x = lean_div255(vmull_u8(t, sh));
        else x = lean_lerp(constant, sh, t);
        uint8x8_t a = vdup_n_u8(255);
        if constexpr (SOURCE == SHADED_A_COLOUR) a = lean_pair_alpha(x);
        if constexpr (SOURCE == SHADED_A_TEXEL) a = lean_pair_alpha(t);
        if constexpr (SOURCE == SHADED_A_SHADE) a = lean_pair_alpha(sh);
        if constexpr (SOURCE == SHADED_A_CONST) a = vdup_n_u8((u8)const_alpha);
        if constexpr (FOG) x = lean_mix255(fog, x, lean_pair_alpha(sh));
        const uint16x4_t z16 = vqshrun_n_s32(q.z24x4, 8);
        if constexpr (!BLEND) {
            if constexpr (FIRST) {
                lean_store(colour, x);
                if constexpr (DEPTH_WRITE) vst1_lane_u16(depth, z16, 0);
            } else if constexpr (SECOND) {
                lean_store_second(colour + 1, x);
                if constexpr (DEPTH_WRITE) vst1_lane_u16(depth + 1, z16, 1);
            } else {
                lean_store_pair(colour, x);
                if constexpr (DEPTH_WRITE) lean_store_depth_pair(depth, q.z24x4);
            }
            return;
        } else {
            // A pixel written alone reads nothing of the other's colour and
            // depth (which may lie past the target): its own in both lanes.
            uint32x2_t dest;
            u16 stored[2];
            const u16* key_depth = depth;
            if constexpr (FIRST || SECOND) {
                constexpr int own = SECOND ? 1 : 0;
                dest = vld1_dup_u32(colour + own);
                stored[0] = stored[1] = depth[own];
                key_depth = stored;
            } else {
                dest = vld1_u32(colour);
            }
            const uint8x8_t out = lean_blend_pair<(F & PAIR_KEY) != 0>(stage, key_depth, dest, x, a);
            // Each pixel's four lanes of a are its alpha: a pixel below the
            // threshold keeps its stored word.
            const uint8x8_t below = vclt_u8(a, threshold8);
            const uint32x2_t kept = vreinterpret_u32_u8(below);
            if constexpr (FIRST || SECOND) {
                constexpr int lane = SECOND ? 1 : 0;
                if (vget_lane_u32(kept, lane) != 0) return;
                vst1_lane_u32(colour + lane, vreinterpret_u32_u8(out), lane);
                if constexpr (DEPTH_WRITE) vst1_lane_u16(depth + lane, z16, lane);
                return;
            }
            if constexpr (!DEPTH_WRITE) {
                vst1_u32(colour, vreinterpret_u32_u8(vbsl_u8(below, vreinterpret_u8_u32(dest), out)));
                return;
            }
            if (vget_lane_u32(vpmax_u32(kept, kept), 0) == 0) {
                vst1_u32(colour, vreinterpret_u32_u8(out));
                lean_store_depth_pair(depth, q.z24x4);
                return;
            }
            if (vget_lane_u32(kept, 0) == 0) {
                vst1_lane_u32(colour, vreinterpret_u32_u8(out), 0);
                vst1_lane_u16(depth, z16, 0);
            }
            if (vget_lane_u32(kept, 1) == 0) {
                vst1_lane_u32(colour + 1, vreinterpret_u32_u8(out), 1);
                vst1_lane_u16(depth + 1, z16, 1);
            }
        }
    }
};

template <int COMBINE, int TEX, bool WRAP, bool FOG, int SOURCE>
static inline ShadedPixel<COMBINE, TEX, WRAP, FOG, SOURCE> shaded_pixel(const SpanSetup* s) {
    ShadedPixel<COMBINE, TEX, WRAP, FOG, SOURCE> op;
    op.tex = lean_texture(s);
    if constexpr (decltype(op)::FORM == LEAN_WRAP32) op.wrap = lean_wrap_lanes(op.tex);
    if constexpr (TEX == SHADED_TWO) op.second = lean_second(s);
    op.stage = lean_alpha_stage(s);
    op.threshold8 = vdup_n_u8((u8)op.stage.threshold);
    const uint16x4_t fog = vld1_u16(s->fog_colour);
    op.fog = vmovn_u16(vcombine_u16(fog, fog));
    const uint16x4_t constant = vld1_u16(s->lerp_colour);
    op.constant = vmovn_u16(vcombine_u16(constant, constant));
    op.const_alpha = s->fog_mode;
    const bool skip = gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] != 0;
    op.skip_word = skip ? (u32)s->coverage_level << 24 : 0u;
    op.bias = s->decal_mode;
    op.depth_write = s->depth_write;
    op.pair_form = (s8)(op.pairs_serve() ? op.pair_form_of_draw() : -1);
    return op;
}
