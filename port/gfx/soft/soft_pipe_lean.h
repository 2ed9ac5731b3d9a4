// The lean span pipelines: one frequent kind of draw each, with the span
// call of SpanFunction (soft_setup.h). The triangle setup's kind bytes pick
// them: lean set gives gfx_soft_span_lean, lean_kind 1 to 5 the others.
#pragma once

#include "gfx/soft/soft_setup.h"
#include "port.h"

// Texture times shade, optionally a second texture mixed in and fogged,
// written opaque with a depth test or blended by the constant alpha.
void gfx_soft_span_lean(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                        float red, float green, float blue, float alpha, float sw, float tw,
                        float q, float w);
// The texture alone, written opaque; no depth.
void gfx_soft_span_lean_sky(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                            float red, float green, float blue, float alpha, float sw, float tw,
                            float q, float w);
// Texture times shade, optionally a second texture mixed in and fogged,
// through the alpha test, the background key and the blend, or opaque.
void gfx_soft_span_lean_alpha(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                              float red, float green, float blue, float alpha, float sw, float tw,
                              float q, float w);
// The constant colour moved toward the shade by the texel, optionally a
// second texture mixed in and fogged, through the alpha output stage or
// opaque.
void gfx_soft_span_lean_lerp(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sw, float tw,
                             float q, float w);
// Texture times shade through the alpha output stage; depth only read.
void gfx_soft_span_lean_z(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                          float red, float green, float blue, float alpha, float sw, float tw,
                          float q, float w);
// The constant colour moved toward the shade by the texel, written opaque; no
// depth.
void gfx_soft_span_lean_lerp_z(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                               float red, float green, float blue, float alpha, float sw,
                               float tw, float q, float w);

// The lean pipeline's row loop for a draw (gfx_soft_span_lean's triangles):
// the loop gfx_soft_walk_rows reaches for a non-empty range of rows. It
// depends on the draw state, the triangle's fog, depth write, blend-twice
// mark and whether it has a decal tolerance, and the option block.
SoftRowsFunction gfx_soft_lean_rows_for(const SpanSetup* setup);
