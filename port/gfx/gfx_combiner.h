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

// An alpha of the form (1 - texel 0) x C: A is one, B texel 0, C a value the
// vertex colour stage can work out (prim, shade, env or LOD), D zero. The
// vertex stage then gives C and the rasteriser multiplies it by the texel's
// inverted alpha. In a shader id the form is marked by the alpha-A-one bit,
// which no other shader id carries.
constexpr bool gfx_cc_alpha_one_minus_texel(u32 id) {
    return (id & (GFX_CC_ALPHA_A_ONE | GFX_CC_ALPHA_D_ONE)) == GFX_CC_ALPHA_A_ONE &&
           gfx_cc_alpha_input(id, 0) == 0 && gfx_cc_alpha_input(id, 1) == 1 &&
           gfx_cc_alpha_input(id, 2) >= 3 && gfx_cc_alpha_input(id, 2) != 6 && gfx_cc_alpha_input(id, 3) == 0;
}
enum : u32 { GFX_CC_SHADER_ALPHA_ONE_MINUS_TEXEL = GFX_CC_ALPHA_A_ONE };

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

// ---------------------------------------------------------------------------
// The combiner pool and the per-vertex colour.

struct SoftShaderRecord;

// One analysed combiner, 20 bytes.
struct GfxCombiner {
    u32 id;                   // 0xFFFFFFFF: invalidated
    SoftShaderRecord* shader;
    u8 inputs[2][4];          // colour, alpha: the source of shader inputs 1-4 (3, 4, 5, 7), 0 unused
    s8 kind;                  // -1 not analysed, 0 pass the vertex colour, 1 constant, 2 per vertex
    u8 force_alpha;           // kind 0: the alpha becomes 255
    u8 uses_lod;
    u8 pad;
};
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(GfxCombiner) == 20);
static_assert(offsetof(GfxCombiner, kind) == 16);
#endif

enum { GFX_COMBINER_POOL = 64, GFX_VC_SOURCES = 21 };

// Vertex-colour program: source indices of the operands A, B, C, D per
// channel (lanes 4-7 unused) for each cycle.
struct GfxVcProgram {
    u8 src[24];               // 0-3 shade, 4 LOD, 5-8 first result, 9 zero, 10 255, 11 128, 12-15 prim, 16-19 env, 20 prim LOD
    u8 op[2][4][8];
    u8 two_cycle;
};

// What the combiner stage last worked out for the draw and last told the
// rasteriser.
struct GfxCombinerState {
    GfxCombiner pool[GFX_COMBINER_POOL];
    u32 used;
    GfxCombiner* last;
    u8 two_cycle;             // the draw runs the second cycle
    u8 texel_lerp, shade_lerp;
    u8 lerp_rgb[3];
    s8 sent_texel_lerp, sent_shade_lerp;  // -1: nothing sent yet
    u8 sent_rgb[3];
    GfxVcProgram program;
    u32 vcprog_reports;
};
extern GfxCombinerState gfx_cc;

// The shader id of a combiner id: option bits and per field a shader code.
u32 gfx_cc_shader_id(u32 id, u8 inputs[2][4]);
GfxCombiner* gfx_combiner_pool_get(u32 id);
// The record for an id: the last used, a search of the pool, else a new one.
GfxCombiner* gfx_combiner_find(u32 id);
void gfx_combiner_analyse(GfxCombiner* c);
void gfx_eval_combiner(u32 id, const u8 shade[4], u8 lod, u8 out[4]);
void gfx_vc_compile(u32 id);
void gfx_vertex_colors_neon(const u8 shade[4], u8 lod, u8 out[4]);
void gfx_vertex_colors_scalar(const u8 shade[4], u8 lod, u8 out[4]);
// Both evaluations, the first 20 disagreements reported; the reference wins.
void gfx_vertex_colors_checked(u32 id, const u8 shade[4], u8 lod, u8 out[4]);
int gfx_cc_color_input(u8 selector, u8 rgb[3]);
int gfx_cc_alpha_input(u8 selector, u8* alpha);
int gfx_cc_uses_texel1();
int gfx_cc_classify_texels(u8 a, u8 b, u8 c, u8 d, int t0_alpha, int t1_alpha);
// The two-texture kind (0, 1 or 3) of the current first cycle.
int gfx_cc_two_texture_kind(bool use_alpha);
void gfx_shade_lerp_setup(u32 id, bool two_cycle);
u8 gfx_combiner_alpha_for(const GfxCombiner* c, u32 id, u8 shade_alpha, u8 lod);
// The texel-plus-constant hint of a kind-1 combiner and the constant it names.
u8 gfx_cc_hint(u32 id, u8 rgb[3]);
