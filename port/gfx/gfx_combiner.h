// The combiner id that the interpreter builds for each colour-combiner setting
// and its decoded description.
#pragma once

#include <cstddef>

#include "port.h"

// Combiner id: 3-bit input codes for colour A, B, C, D in bits 0-11 and alpha
// A, B, C, D in bits 12-23; option bits 24-27; "one" flags in bits 28-31.
enum : u32 {
    GFX_CC_USE_ALPHA = 1u << 24,
    GFX_CC_FOG = 1u << 25,
    GFX_CC_TEXTURE_EDGE = 1u << 26,
    GFX_CC_NOISE = 1u << 27,
    GFX_CC_COLOUR_A_ONE = 1u << 28,
    GFX_CC_ALPHA_A_ONE = 1u << 29,
    GFX_CC_COLOUR_D_ONE = 1u << 30,
    GFX_CC_ALPHA_D_ONE = 1u << 31,
};

// Input codes of the shader id: 0 zero, 1-4 the constant inputs in order of
// first appearance, 5 texel 0, 6 texel 0 alpha, 7 texel 1.
enum : u8 {
    GFX_CC_IN_ZERO = 0,
    GFX_CC_IN_TEXEL0 = 5,
    GFX_CC_IN_TEXEL0_ALPHA = 6,
    GFX_CC_IN_TEXEL1 = 7,
};

// Input i (0-3 for A-D) of the colour or the alpha part.
constexpr u8 gfx_cc_colour_input(u32 id, int i) { return (id >> (3 * i)) & 7; }
constexpr u8 gfx_cc_alpha_input(u32 id, int i) { return (id >> (12 + 3 * i)) & 7; }

// The decoded id.
struct GfxShaderDescription {
    u8 colour_in[4];       // A, B, C, D
    u8 alpha_in[4];
    u8 option[4];          // bits 24, 25, 26, 27 of the id, one byte each
    u8 tex0_used;          // some input is 5 or 6
    u8 tex1_used;          // some input is 7
    s32 num_inputs;        // the largest input code in 1-4 that occurs, else 0
    u8 colour_c_zero;
    u8 alpha_c_zero;
    u8 colour_bd_zero;     // colour B and D both zero
    u8 alpha_bd_zero;
    u8 colour_d_eq_b;
    u8 alpha_d_eq_b;
    u8 colour_eq_alpha;    // bits 0-11 equal bits 12-23
};
static_assert(sizeof(GfxShaderDescription) == 28);
static_assert(offsetof(GfxShaderDescription, tex0_used) == 12);
static_assert(offsetof(GfxShaderDescription, num_inputs) == 16);
static_assert(offsetof(GfxShaderDescription, colour_c_zero) == 20);

// Decodes a combiner id into its description.
inline void gfx_cc_decode_id(u32 id, GfxShaderDescription* out) {
    GfxShaderDescription d = {};
    for (int i = 0; i < 4; i++) {
        d.colour_in[i] = gfx_cc_colour_input(id, i);
        d.alpha_in[i] = gfx_cc_alpha_input(id, i);
        d.option[i] = (id >> (24 + i)) & 1;
    }
    for (int i = 0; i < 8; i++) {
        u8 v = (id >> (3 * i)) & 7;  // colour A-D, then alpha A-D
        if (v >= 1 && v <= 4 && v > d.num_inputs) d.num_inputs = v;
        if (v == GFX_CC_IN_TEXEL0 || v == GFX_CC_IN_TEXEL0_ALPHA) d.tex0_used = 1;
        if (v == GFX_CC_IN_TEXEL1) d.tex1_used = 1;
    }
    d.colour_c_zero = d.colour_in[2] == 0;
    d.alpha_c_zero = d.alpha_in[2] == 0;
    d.colour_bd_zero = d.colour_in[1] == 0 && d.colour_in[3] == 0;
    d.alpha_bd_zero = d.alpha_in[1] == 0 && d.alpha_in[3] == 0;
    d.colour_d_eq_b = d.colour_in[1] == d.colour_in[3];
    d.alpha_d_eq_b = d.alpha_in[1] == d.alpha_in[3];
    d.colour_eq_alpha = (id & 0xFFF) == ((id >> 12) & 0xFFF);
    *out = d;
}
