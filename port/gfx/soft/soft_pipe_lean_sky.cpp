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
#include "gfx/soft/soft_walk_rows.h"

namespace {

template <int FORM>
struct SkyPixel {
    LeanTexture tex;
    inline void operator()(u32* colour, u16*, const LeanPixel& p) const {
        lean_store(colour, lean_bilinear<FORM>(tex, p));
    }
};

// One loop: its span form, and its fused row form for the row walker.
template <int FORM>
struct SkyLoop {
    static void span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                     float green, float blue, float alpha, float sq, float tq, float q, float iq) {
        const SkyPixel<FORM> pixel{lean_texture(s)};
        lean_walk<0>(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq, pixel);
    }
    static s32 rows(const SoftTriangle* tri, s32 first_row, s32 end_row) {
        const SkyPixel<FORM> pixel{lean_texture(tri->setup)};
        return lean_rows<0>(tri, first_row, end_row, pixel);
    }
};

const LeanLoop sky_loops[4] = {{SkyLoop<LEAN_WRAP32>::span, SkyLoop<LEAN_WRAP32>::rows},
                               {SkyLoop<LEAN_WRAP16>::span, SkyLoop<LEAN_WRAP16>::rows},
                               {SkyLoop<LEAN_GENERAL32>::span, SkyLoop<LEAN_GENERAL32>::rows},
                               {SkyLoop<LEAN_GENERAL16>::span, SkyLoop<LEAN_GENERAL16>::rows}};

}  // namespace

void gfx_soft_span_lean_sky(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                            float red, float green, float blue, float alpha, float sq, float tq,
                            float q, float iq) {
    if (n <= 0) return;
    sky_loops[lean_form(s)].span(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq);
}

s32 gfx_soft_draw_batch_lean_sky(const SoftTriangle* tri, s32 first_row, s32 end_row) {
    if (first_row >= end_row) return 0;
    return sky_loops[lean_form(tri->setup)].rows(tri, first_row, end_row);
}
