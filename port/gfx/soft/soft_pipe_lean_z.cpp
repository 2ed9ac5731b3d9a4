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
// Twelve loops: texel form (4) by alpha source (3), chosen once per span.
#include "gfx/soft/soft_pipe_lean.h"

#include "gfx/soft/soft_pipe_lean_frame.h"

namespace {

// Where the pixel's alpha comes from.
enum : int { ALPHA_COLOUR = 0, ALPHA_TEXEL = 1, ALPHA_SHADE = 2 };

template <int FORM, int ALPHA>
struct LeanZPixel {
    LeanTexture tex;
    LeanAlphaStage stage;
    u32 skip_word;   // 0 never skips
    inline void operator()(u32* colour, u16* depth, const LeanPixel& p) const {
        constexpr bool skips = (FORM == LEAN_GENERAL32 || FORM == LEAN_GENERAL16) &&
                               ALPHA != ALPHA_SHADE;
        const LeanTaps taps = lean_taps<FORM>(tex, p.u(), p.v());
        if constexpr (skips) {
            if (lean_taps_or(taps) < skip_word) return;
        }
        const uint8x8_t t = lean_filter(taps, p);
        const uint8x8_t sh = lean_shade(p.shade);
        const uint8x8_t c = lean_div255(vmull_u8(t, sh));
        const uint8x8_t from = ALPHA == ALPHA_COLOUR ? c : ALPHA == ALPHA_TEXEL ? t : sh;
        lean_alpha_output(stage, colour, *depth, c, vget_lane_u8(from, 3), 0xFFFF);
    }
};

template <int FORM, int ALPHA>
void lean_z_span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                 float green, float blue, float alpha, float sq, float tq, float q, float iq) {
    const bool skip = gfx_soft_switches.option[GFX_SOFT_OPT_ALPHASKIP] != 0;
    LeanZPixel<FORM, ALPHA> pixel{lean_texture(s), lean_alpha_stage(s),
                                  skip ? (u32)s->coverage_level << 24 : 0u};
    lean_walk<LEAN_USES_DEPTH | LEAN_USES_SHADE>(s, colour, depth, n, z, red, green, blue, alpha,
                                                 sq, tq, q, iq, pixel);
}

template <int FORM>
constexpr SpanFunction lean_z_sources[3] = {lean_z_span<FORM, ALPHA_COLOUR>,
                                            lean_z_span<FORM, ALPHA_TEXEL>,
                                            lean_z_span<FORM, ALPHA_SHADE>};

const SpanFunction* const lean_z_loops[4] = {lean_z_sources<LEAN_WRAP32>, lean_z_sources<LEAN_WRAP16>,
                                             lean_z_sources<LEAN_GENERAL32>,
                                             lean_z_sources<LEAN_GENERAL16>};

}  // namespace

void gfx_soft_span_lean_z(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                          float red, float green, float blue, float alpha, float sq, float tq,
                          float q, float iq) {
    if (n <= 0) return;
    const int source = s->cycle_mode == 0 ? ALPHA_COLOUR : s->cycle_mode == 1 ? ALPHA_TEXEL
                                                                              : ALPHA_SHADE;
    lean_z_loops[lean_form(s)][source](s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q,
                                       iq);
}
