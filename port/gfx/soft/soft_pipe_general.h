// The general span pipeline: shades one span of any draw that no lean
// pipeline takes (one or two textures, any filter, storage and addressing,
// opaque or translucent, fog, tint, the background key and texel copies).
#pragma once

#include "gfx/soft/soft_setup.h"
#include "port.h"

// The SpanFunction of the general kind. colour and depth point at the span's
// first pixel; n pixels (none for n <= 0); the nine values are those of the
// first pixel's centre: z, red, green, blue, alpha (times q when the shade is
// perspective-corrected), s * q, t * q, q and w = 1 / q (0 without
// perspective).
void gfx_soft_span_general(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                           float red, float green, float blue, float alpha, float sq, float tq,
                           float q, float w);
