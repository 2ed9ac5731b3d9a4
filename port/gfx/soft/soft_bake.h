// Two-texture passes: a combiner that mixes the texels of two tiles is baked
// once into a new 32-bit texture of the arena, which the draw then samples
// alone. Output texel (i, j) belongs to tile 0's coordinate (s0 + i, t0 + j);
// texel 0 is tex0's texel there (nearest, tiled), texel 1 is tex1's texel at
// that coordinate taken into tile 1's space by the shift codes (0 none, 1-10
// right by the code, 11-15 left by 16 - code), nearest or filtered.
#pragma once

#include "port.h"

enum { GFX_SOFT_BAKE_MAX_TEXELS = 65536, GFX_SOFT_BAKE_MAX_ROW = 1024 };

// Blend forms of the colour and the alpha: texel 0, texel 1, or a lerp from
// one toward the other by a factor.
enum : s32 {
    GFX_SOFT_BLEND_T0 = 0, GFX_SOFT_BLEND_T1 = 1,
    GFX_SOFT_BLEND_T0_TO_T1 = 2, GFX_SOFT_BLEND_T1_TO_T0 = 3,
};
// Factor sources: the constant, texel 0's alpha, texel 1's alpha.
enum : s32 { GFX_SOFT_FACTOR_CONST = 0, GFX_SOFT_FACTOR_T0_ALPHA = 1, GFX_SOFT_FACTOR_T1_ALPHA = 2 };

// Bakes a lerp (or a choice) between texel 0 and texel 1 into dst; nonzero
// when written. constant: red, green, blue bytes. fraction_bits: quarter
// texels of tile 0's s, t and tile 1's s, t origins, two bits each.
int gfx_soft_blend_pass(u32 dst, u32 tex0, u32 tex1, s32 width, s32 height, s32 s0, s32 t0,
                        s32 s1, s32 t1, s32 shift_s, s32 shift_t, s32 colour_form, s32 alpha_form,
                        s32 colour_factor_source, const u8* constant, s32 alpha_factor_source,
                        u8 alpha_constant, s32 filter, s32 fraction_bits);

// Bakes the one-cycle combiner (A - B) * C + D over texel 0, texel 1, the
// primitive and environment colours. selectors: colour A, B, C, D then alpha
// A, B, C, D; colours: primitive RGBA, environment RGBA, primitive LOD
// fraction. tex1 0: no second texture (texel 1 reads 0).
int gfx_soft_tpe_pass(u32 dst, u32 tex0, u32 tex1, s32 width, s32 height, s32 s0, s32 t0, s32 s1,
                      s32 t1, s32 shift_s, s32 shift_t, const u8* selectors, const u8* colours,
                      s32 keep_alpha, s32 filter);

// Filtered texel 1 along one axis: indices into tex1 (wrapped into size) and
// the weight of index1 (0..255).
void gfx_soft_blend_coord(s32 x, s32 fx, s32 shift, s32 org, s32 forg, s32 size, s32* index0,
                          s32* index1, s32* weight);

// One input of the tpe combiner (0..255): slot 0..3 for A, B, C, D, channel
// 0..2 for red, green, blue; texels as 0xAARRGGBB.
s32 gfx_soft_tpe_input(s32 selector, s32 slot, u32 texel0, u32 texel1, const u8* colours,
                       s32 channel);

// ZUL_BLENDFAST and ZUL_BLENDBIL, -1 until the blend pass's first call.
extern s32 gfx_soft_blendfast_switch;
extern s32 gfx_soft_blendbil_switch;
