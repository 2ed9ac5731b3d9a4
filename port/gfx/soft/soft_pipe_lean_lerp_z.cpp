// The lean lerp-z pipeline (lean kind 5): the constant colour C moved toward
// the shade S by the texel T (lean_lerp), written opaque; no depth test or
// write, no fog, no alpha stage.
//
// Per pixel: the four taps by the span's texel form, the filter, the shade,
// the lerp, the write with byte 3 forced to 0xff. One loop per texel form,
// chosen once per span.
#include "gfx/soft/soft_pipe_lean.h"

#include "gfx/soft/soft_pipe_lean_frame.h"

namespace {

template <int FORM>
struct LerpZPixel {
    LeanTexture tex;
    uint8x8_t constant;
    inline void operator()(u32* colour, u16*, const LeanPixel& p) const {
        const uint8x8_t t = lean_bilinear<FORM>(tex, p);
        const uint8x8_t sh = lean_shade_low(p.shade);
        lean_store(colour, lean_lerp(constant, sh, t));
    }
};

template <int FORM>
void lerp_z_span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                 float green, float blue, float alpha, float sq, float tq, float q, float iq) {
    const uint16x4_t c16 = vld1_u16(s->lerp_colour);
    LerpZPixel<FORM> pixel{lean_texture(s), vmovn_u16(vcombine_u16(c16, c16))};
    lean_walk<LEAN_USES_SHADE>(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq,
                               pixel);
}

const SpanFunction lerp_z_loops[4] = {lerp_z_span<LEAN_WRAP32>, lerp_z_span<LEAN_WRAP16>,
                                      lerp_z_span<LEAN_GENERAL32>, lerp_z_span<LEAN_GENERAL16>};

}  // namespace

void gfx_soft_span_lean_lerp_z(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                               float red, float green, float blue, float alpha, float sq,
                               float tq, float q, float iq) {
    if (n <= 0) return;
    lerp_z_loops[lean_form(s)](s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq);
}
