// The lean sky pipeline (lean kind 2): each pixel is the bilinearly filtered
// texel, written opaque. No shade, no depth, no alpha test, no blend: the
// depth image is neither read nor written, and the shade and depth start
// values only travel with the runs.
//
// Per pixel: the four taps by the span's texel form, the filter, the write
// with byte 3 forced to 0xff. One loop per texel form (wrap or general
// addressing, 32- or 16-bit texels), chosen once per span.
#include "gfx/soft/soft_pipe_lean.h"

#include "gfx/soft/soft_pipe_lean_frame.h"

namespace {

template <int FORM>
struct SkyPixel {
    LeanTexture tex;
    inline void operator()(u32* colour, u16*, const LeanPixel& p) const {
        lean_store(colour, lean_bilinear<FORM>(tex, p));
    }
};

template <int FORM>
void sky_span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red, float green,
              float blue, float alpha, float sq, float tq, float q, float iq) {
    SkyPixel<FORM> pixel{lean_texture(s)};
    lean_walk<0>(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq, pixel);
}

const SpanFunction sky_loops[4] = {sky_span<LEAN_WRAP32>, sky_span<LEAN_WRAP16>,
                                   sky_span<LEAN_GENERAL32>, sky_span<LEAN_GENERAL16>};

}  // namespace

void gfx_soft_span_lean_sky(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                            float red, float green, float blue, float alpha, float sq, float tq,
                            float q, float iq) {
    if (n <= 0) return;
    sky_loops[lean_form(s)](s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq);
}
