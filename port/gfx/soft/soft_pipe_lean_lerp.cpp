// The lean lerp pipeline (lean kind 3): the constant colour moved toward the
// shade by the filtered texel (lean_lerp), the texel optionally mixed from a
// second texture, fogged, and written through the alpha output stage, or
// opaque when the draw does not use alpha. The pixel and its order of steps
// are those of soft_pipe_lean_shaded.h with the lerp as the combine.
//
// 60 loops, chosen once per call: texture kind 3 (one 32-bit, one 16-bit,
// two) x addressing form 2 x ten shading modes (opaque with and without fog;
// with alpha and fog by source class 0, 1, 2, 3, other; with alpha, no fog,
// by 0, 1, other).
#include "gfx/soft/soft_pipe_lean.h"

#include "gfx/soft/soft_pipe_lean_shaded.h"

namespace {

template <int TEX, bool WRAP, bool FOG, int SOURCE>
void lerp_span(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z, float red,
               float green, float blue, float alpha, float sq, float tq, float q, float iq) {
    const auto op = shaded_pixel<SHADED_LERP, TEX, WRAP, FOG, SOURCE>(s);
    lean_walk<LEAN_USES_DEPTH | LEAN_USES_SHADE>(s, colour, depth, n, z, red, green, blue, alpha,
                                                 sq, tq, q, iq, op);
}

// The ten shading modes of one texture kind and form.
struct LerpModes {
    SpanFunction fogged[5];   // alpha, with fog: source class 0, 1, 2, 3, other
    SpanFunction plain[3];    // alpha, no fog: 0, 1, other
    SpanFunction opaque[2];   // no alpha: without and with fog
};

template <int TEX, bool WRAP>
constexpr LerpModes lerp_modes = {
    {lerp_span<TEX, WRAP, true, SHADED_A_COLOUR>, lerp_span<TEX, WRAP, true, SHADED_A_TEXEL>,
     lerp_span<TEX, WRAP, true, SHADED_A_SHADE>, lerp_span<TEX, WRAP, true, SHADED_A_CONST>,
     lerp_span<TEX, WRAP, true, SHADED_A_CONST_TEXEL>},
    {lerp_span<TEX, WRAP, false, SHADED_A_COLOUR>, lerp_span<TEX, WRAP, false, SHADED_A_TEXEL>,
     lerp_span<TEX, WRAP, false, SHADED_A_SHADE>},
    {lerp_span<TEX, WRAP, false, SHADED_OPAQUE>, lerp_span<TEX, WRAP, true, SHADED_OPAQUE>}};

// By texture kind, then form (general, wrap).
const LerpModes* const lerp_loops[3][2] = {
    {&lerp_modes<SHADED_TEX32, false>, &lerp_modes<SHADED_TEX32, true>},
    {&lerp_modes<SHADED_TEX16, false>, &lerp_modes<SHADED_TEX16, true>},
    {&lerp_modes<SHADED_TWO, false>, &lerp_modes<SHADED_TWO, true>}};

SpanFunction lerp_loop(const SpanSetup* s) {
    const LerpModes& modes = *lerp_loops[shaded_texture_kind(s)][lean_wrap_form(s) ? 1 : 0];
    const bool fog = s->fog_on != 0;
    if (!s->use_alpha) return modes.opaque[fog];
    const int source = shaded_source_class(s);
    return fog ? modes.fogged[source] : modes.plain[source];
}

}  // namespace

void gfx_soft_span_lean_lerp(const SpanSetup* s, u32* colour, u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float iq) {
    if (n <= 0) return;
    lerp_loop(s)(s, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, iq);
}
