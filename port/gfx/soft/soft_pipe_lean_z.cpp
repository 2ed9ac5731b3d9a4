// The lean z pipeline (lean kind 4): texture times shade through the alpha
// output stage, for single-texture draws without depth write. The depth image
// is only read: for the whole-run rejection and to recognise untouched
// background; there is no per-pixel depth test.
//
// Per pixel: the four taps by the span's texel form; in the general form with
// the alpha taken from the texel or the modulated colour, the alpha skip (taps
// all below the threshold: the stage would leave the pixel out anyway); the
// filter; the shade; C = div255(T * S); the alpha a from C, T or S; the alpha
// output stage with C and a (edge pixels recorded with depth 0xffff).
// Twelve loops: texel form (4) by alpha source (3), chosen once per span or
// once per triangle by the fused row loop.
#include "gfx/soft/soft_pipe_lean.h"

#include "gfx/soft/soft_pipe_lean_frame.h"
#include "gfx/soft/soft_walk_rows.h"

namespace {

// Where the pixel's alpha comes from.
enum : int { ALPHA_COLOUR = 0, ALPHA_TEXEL = 1, ALPHA_SHADE = 2 };

constexpr int Z_USES = LEAN_USES_DEPTH | LEAN_USES_SHADE;

template <int FORM, int ALPHA>
struct LeanZPixel {
    static constexpr bool SKIPS =
        (FORM == LEAN_GENERAL32 || FORM == LEAN_GENERAL16) && ALPHA != ALPHA_SHADE;
    static constexpr bool records_edges = true;  // lean_alpha_output

    LeanTexture tex;
    LeanWrapLanes wrap;    // the wrap form's addressing in lanes, for pairs
    LeanAlphaStage stage;
    uint8x8_t threshold8;  // the alpha threshold in every lane (pairs: 0..255)
    u32 skip_word;         // 0 never skips

    inline void operator()(u32* colour, u16* depth, const LeanPixel& p) const {
        single<false>(colour, depth, p);
    }

    // The pixel; there is no depth test whatever TEST says.
    template <bool TEST>
    __attribute__((always_inline)) inline void single(u32* colour, u16* depth,
                                                      const LeanPixel& p) const {
        const LeanTaps taps = lean_taps<FORM>(tex, p.u(), p.v());
        if constexpr (SKIPS) {
            if (lean_taps_or(taps) < skip_word) return;
        }
        const uint8x8_t t = lean_filter(taps, p);
        const uint8x8_t sh = lean_shade_low(p.shade);
        const uint8x8_t c = lean_div255(vmull_u8(t, sh));
        const uint8x8_t from = ALPHA == ALPHA_COLOUR ? c : ALPHA == ALPHA_TEXEL ? t : sh;
        lean_alpha_output(stage, colour, *depth, c, vget_lane_u8(from, 3), 0xFFFF);
    }

    // Two neighbouring pixels also go at a time on the pair's byte lanes,
    // each written only where its alpha test passes; over the background key
    // a pixel is written unblended in its lanes. Draws that record edge pixels
    // there, and thresholds outside the byte range, keep the single step.
    // Every pixel passes the run walk's depth test with this bias (the depth
    // image's largest value).
    static constexpr bool pairs = true;
    inline s32 depth_bias() const { return 0xFFFF; }
    inline bool pairs_fit() const {
        return (u32)stage.threshold <= 255u && !(stage.key_test && stage.record_edges);
    }

    // One pair form without and one with the background key test, so that
    // the flag is a constant of the pair loop.
    static constexpr int PAIR_KEY = 1;
    static constexpr int pair_variants = 2;
    inline int pair_flags() const { return stage.key_test ? PAIR_KEY : 0; }

    template <int F>
    __attribute__((always_inline)) inline void pair(u32* colour, u16* depth,
                                                    const LeanPair& q) const {
        uint8x8_t t;
        if constexpr (SKIPS) {
            // The pair is skipped when both pixels would be; a pixel skipped
            // alone fails the alpha test in its lanes all the same.
            const LeanTaps k0 =
                lean_taps<FORM>(tex, vgetq_lane_s32(q.uv, 0), vgetq_lane_s32(q.uv, 2));
            const LeanTaps k1 =
                lean_taps<FORM>(tex, vgetq_lane_s32(q.uv, 1), vgetq_lane_s32(q.uv, 3));
            const uint8x8_t all =
                vorr_u8(vorr_u8(k0.upper, k0.lower), vorr_u8(k1.upper, k1.lower));
            const uint32x2_t words = vreinterpret_u32_u8(all);
            if ((vget_lane_u32(words, 0) | vget_lane_u32(words, 1)) < skip_word) return;
            t = lean_filter_pair(lean_pair_taps(k0, k1), q.uv);
        } else {
            t = lean_bilinear_pair<FORM>(tex, wrap, q.uv);
        }
        const uint8x8_t sh = lean_shade_pair(q);
        const uint8x8_t c = lean_div255(vmull_u8(t, sh));
        const uint8x8_t a =
            lean_pair_alpha(ALPHA == ALPHA_COLOUR ? c : ALPHA == ALPHA_TEXEL ? t : sh);
        const uint32x2_t dest = vld1_u32(colour);
        const uint8x8_t out = lean_blend_pair<(F & PAIR_KEY) != 0>(stage, depth, dest, c, a);
        // A pixel whose alpha is below the threshold keeps its stored word.
        const uint8x8_t below = vclt_u8(a, threshold8);
        vst1_u32(colour, vreinterpret_u32_u8(vbsl_u8(below, vreinterpret_u8_u32(dest), out)));
    }
};

template <int FORM, int ALPHA>
static inline LeanZPixel<FORM, ALPHA> z_pixel(const SpanSetup* s) {
    LeanZPixel<FORM, ALPHA> op;
    op.tex = lean_texture(s);
    if constexpr (FORM == LEAN_WRAP32) op.wrap = lean_wrap_lanes(op.tex);
    op.stage = lean_alpha_stage(s);
    op.threshold8 = vdup_n_u8((u8)op.stage.threshold);
    const bool skip = gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] != 0;
    op.skip_word = skip ? (u32)s->coverage_level << 24 : 0u;
    return op;
}

// One loop: its span form, and its fused row form for the row walker.
template <int FORM, int ALPHA>
struct ZLoop {
    static void span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                     float green, float blue, float alpha, float sq, float tq, float q,
                     float iq) {
        const auto op = z_pixel<FORM, ALPHA>(s);
        lean_walk<Z_USES>(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq, op);
    }
    static s32 rows(const SoftTriangle* tri, s32 first_row, s32 end_row) {
        const auto op = z_pixel<FORM, ALPHA>(tri->setup);
        return lean_rows<Z_USES>(tri, first_row, end_row, op);
    }
};

template <int FORM, int ALPHA>
constexpr LeanLoop z_entry = {ZLoop<FORM, ALPHA>::span, ZLoop<FORM, ALPHA>::rows};

template <int FORM>
constexpr LeanLoop z_sources[3] = {z_entry<FORM, ALPHA_COLOUR>, z_entry<FORM, ALPHA_TEXEL>,
                                   z_entry<FORM, ALPHA_SHADE>};

const LeanLoop* const z_loops[4] = {z_sources<LEAN_WRAP32>, z_sources<LEAN_WRAP16>,
                                    z_sources<LEAN_GENERAL32>, z_sources<LEAN_GENERAL16>};

const LeanLoop& z_loop(const SpanSetup* s) {
    const int source = s->cycle_mode == 0 ? ALPHA_COLOUR : s->cycle_mode == 1 ? ALPHA_TEXEL
                                                                              : ALPHA_SHADE;
    return z_loops[lean_form(s)][source];
}

}  // namespace

void gfx_soft_span_lean_z(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                          float red, float green, float blue, float alpha, float sq, float tq,
                          float q, float iq) {
    if (n <= 0) return;
    z_loop(s).span(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq);
}

s32 gfx_soft_draw_batch_lean_z(const SoftTriangle* tri, s32 first_row, s32 end_row) {
    if (first_row >= end_row) return 0;
    return z_loop(tri->setup).rows(tri, first_row, end_row);
}
