// The band walker of the fixed-point triangle record: per row it finds the
// covered run (optionally by the exact top-left fill rule), marks coverage and
// either calls the span pipeline of the record's SpanSetup or draws the run
// with its own fixed-point pixel code in pieces of at most 16 pixels.
#pragma once

#include "gfx/soft/soft_setup.h"
#include "port.h"

// Draws rows [first_row, end_row) of the record and returns the pixels of all
// runs found, counted before any depth or alpha test. The row pitch is the
// current target's width.
s32 gfx_soft_walk_band(const SoftFixedTriangle* tri, s32 first_row, s32 end_row);

// Box filter over one texture row: the texels under
// [centre - width / 2, centre - width / 2 + width) (16.16 texel units), each
// weighted by the part of it inside the box (and by its alpha when
// alpha_weighted). row_base is the texel index of the row's first texel.
// Texel coordinates are clamped (clamp), masked (mask >= 0) or wrapped by a
// positive remainder of size. 0 for an empty box or no weight.
u32 gfx_soft_filter_texel_row(const void* texels, u8 texels16, s32 row_base, s32 centre, s32 width,
                              s32 size, s32 clamp, s32 mask, u8 alpha_weighted);

// a and b multiplied per colour channel; alpha lerped from a's to b's by the
// fourth factor (0..256).
u32 gfx_soft_color_modulate(u32 a, u32 b, const u16* factors);

// One run of the lerp combine without depth test: per pixel the constant
// colour lerped toward the shade by the texel (no texel addressing: the run's
// coordinates must lie inside the texture), optionally alpha tested and
// blended. shade and shade_step are 16.16 lanes blue, green, red, alpha;
// constant is blue, green, red, alpha; alpha_mode 2 takes the shade's alpha,
// 1 the texel's, any other the product of both.
void gfx_soft_sample_row_scaled(u32* colour, u16* depth, s32 count, const void* texels,
                                const s32* shade, const s32* shade_step, const u16* constant,
                                u8 texels16, s32 pitch, s32 s, s32 s_step, s32 t, s32 t_step,
                                s32 alpha_mode, u8 blend, s32 alpha_threshold,
                                u8 skip_backdrop_test, s32 backdrop);
