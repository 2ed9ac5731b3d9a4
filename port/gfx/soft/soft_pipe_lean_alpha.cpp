// The lean alpha pipeline (lean kind 1): the filtered texel, optionally mixed
// with a second texture, times the shade, fogged, and written through the
// alpha output stage, or opaque when the draw does not use alpha. The pixel
// and its order of steps are those of soft_pipe_lean_shaded.h with the
// modulation C = div255(T * S) as the combine.
//
// 54 loops, chosen once per call: with alpha 48 (texture kind 3 x addressing
// form 2 x the fog and alpha-source classes 8); without alpha 6 (texture
// kind 3 x fog 2), which fetch through the general form whatever the masks:
// for a texture that repeats by masks it gives the wrap form's taps. Each loop
// also has a fused row form, which the row walker hands whole triangles.
#include "gfx/soft/soft_pipe_lean.h"

#include "gfx/soft/soft_pipe_lean_shaded.h"

namespace {

constexpr int ALPHA_USES = LEAN_USES_DEPTH | LEAN_USES_SHADE;

// One loop: its span form, and its fused row form for the row walker.
template <int TEX, bool WRAP, bool FOG, int SOURCE>
struct AlphaLoop {
    static void span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
                     float green, float blue, float alpha, float sq, float tq, float q,
                     float iq) {
        const auto op = shaded_pixel<SHADED_MODULATE, TEX, WRAP, FOG, SOURCE>(s);
        lean_walk<ALPHA_USES>(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq, op);
    }
    static s32 rows(const SoftTriangle* tri, s32 first_row, s32 end_row) {
        const auto op = shaded_pixel<SHADED_MODULATE, TEX, WRAP, FOG, SOURCE>(tri->setup);
        return lean_rows<ALPHA_USES>(tri, first_row, end_row, op);
    }
};

template <int TEX, bool WRAP, bool FOG, int SOURCE>
constexpr LeanLoop alpha_entry = {AlphaLoop<TEX, WRAP, FOG, SOURCE>::span,
                                  AlphaLoop<TEX, WRAP, FOG, SOURCE>::rows};

// The loops with alpha of one texture kind and form: without fog by source
// class 0, 1, other; with fog by 0, 1, 2, 3, other.
template <int TEX, bool WRAP>
constexpr LeanLoop alpha_fogged[5] = {
    alpha_entry<TEX, WRAP, true, SHADED_A_COLOUR>, alpha_entry<TEX, WRAP, true, SHADED_A_TEXEL>,
    alpha_entry<TEX, WRAP, true, SHADED_A_SHADE>, alpha_entry<TEX, WRAP, true, SHADED_A_CONST>,
    alpha_entry<TEX, WRAP, true, SHADED_A_CONST_TEXEL>};
template <int TEX, bool WRAP>
constexpr LeanLoop alpha_plain[3] = {alpha_entry<TEX, WRAP, false, SHADED_A_COLOUR>,
                                     alpha_entry<TEX, WRAP, false, SHADED_A_TEXEL>,
                                     alpha_entry<TEX, WRAP, false, SHADED_A_SHADE>};

struct AlphaLoops {
    const LeanLoop* fogged[2];   // by form: general, wrap
    const LeanLoop* plain[2];
    LeanLoop opaque[2];          // without and with fog
};

template <int TEX>
constexpr AlphaLoops alpha_loops_of = {
    {alpha_fogged<TEX, false>, alpha_fogged<TEX, true>},
    {alpha_plain<TEX, false>, alpha_plain<TEX, true>},
    {alpha_entry<TEX, false, false, SHADED_OPAQUE>, alpha_entry<TEX, false, true, SHADED_OPAQUE>}};

const AlphaLoops* const alpha_loops[3] = {&alpha_loops_of<SHADED_TEX32>,
                                          &alpha_loops_of<SHADED_TEX16>,
                                          &alpha_loops_of<SHADED_TWO>};

// The loop of a draw: texture kind, then alpha, form, fog and source class.
const LeanLoop& alpha_loop(const SpanSetup* s) {
    const AlphaLoops& loops = *alpha_loops[shaded_texture_kind(s)];
    const bool fog = s->fog_on != 0;
    if (!s->use_alpha) return loops.opaque[fog];
    const int wrap = lean_wrap_form(s) ? 1 : 0;
    const int source = shaded_source_class(s);
    return fog ? loops.fogged[wrap][source] : loops.plain[wrap][source];
}

}  // namespace

void gfx_soft_span_lean_alpha(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                              float red, float green, float blue, float alpha, float sq, float tq,
                              float q, float iq) {
    if (n <= 0) return;
    alpha_loop(s).span(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq);
}

s32 gfx_soft_draw_batch_lean_alpha(const SoftTriangle* tri, s32 first_row, s32 end_row) {
    if (first_row >= end_row) return 0;
    return alpha_loop(tri->setup).rows(tri, first_row, end_row);
}
