// Shader records (one per combiner id) and the draw state that the
// interpreter sets between batches; read by the triangle setup, the pipeline
// choice and the 2D drawer.
#pragma once

#include <cstddef>

#include "gfx/gfx_combiner.h"
#include "port.h"

enum { GFX_SOFT_SHADERS = 64 };

struct SoftShaderRecord {
    u32 cc_id;                      // the interpreter's combiner id
    GfxShaderDescription features;  // the id decoded
    u8 colour_texel;                // a colour input is 5, 6 or 7
    u8 colour_const;                // a colour input is one of 1-4
    u8 alpha_texel;                 // an alpha input is 5, 6 or 7
    u8 alpha_const;                 // an alpha input is one of 1-4
    u8 colour_texel1;               // a colour input is 6
    u8 alpha_one_minus_texel;       // the alpha is (1 - texel 0) x C (the id's marker bit)
};
static_assert(sizeof(SoftShaderRecord) == 40);
static_assert(offsetof(SoftShaderRecord, features) == 4);
static_assert(offsetof(SoftShaderRecord, colour_texel) == 32);
static_assert(offsetof(SoftShaderRecord, colour_texel1) == 36);
static_assert(offsetof(SoftShaderRecord, alpha_one_minus_texel) == 37);

extern SoftShaderRecord gfx_soft_shaders[GFX_SOFT_SHADERS];
extern s32 gfx_soft_shader_count;
extern SoftShaderRecord* gfx_soft_current_shader;  // null: none

// Draw state set outside the operations table. The four switch bytes of the
// table (depth test, depth write, decal, alpha blending) live here too.
struct SoftDrawState {
    u8 depth_test;       // default 1
    u8 depth_write;      // default 1
    u8 decal;            // default 0
    u8 use_alpha;        // default 0
    u8 combiner_hint;
    u8 fog_on;
    u8 fog_from_z;
    u8 shade_lerp_on;
    s32 fog_r, fog_g, fog_b;
    s32 fog_mode;        // -1: none
    float fog_multiplier;
    float fog_offset;
    s32 shade_lerp_r, shade_lerp_g, shade_lerp_b;
    u8 texel_lerp_on;
    u8 two_cycle;
    u8 fill_rule;
    u8 edge_mode;
};
static_assert(sizeof(SoftDrawState) == 48);
static_assert(offsetof(SoftDrawState, fog_r) == 8);
static_assert(offsetof(SoftDrawState, fog_mode) == 20);
static_assert(offsetof(SoftDrawState, shade_lerp_r) == 32);
static_assert(offsetof(SoftDrawState, texel_lerp_on) == 44);

extern SoftDrawState gfx_soft_draw_state;

// Operations-table slots 1-5.
void gfx_soft_unload_shader(SoftShaderRecord* record);
void gfx_soft_load_shader(SoftShaderRecord* record);
SoftShaderRecord* gfx_soft_new_shader(u32 cc_id);
// Fills a record for the combiner id: its decoded inputs and their flags.
void gfx_soft_describe_shader(SoftShaderRecord* record, u32 cc_id);
SoftShaderRecord* gfx_soft_find_shader(u32 cc_id);
void gfx_soft_shader_info(SoftShaderRecord* record, u8* inputs, u8* uses);

// a, b, c: see the shader-flag rules (each 0 or 1).
void gfx_soft_get_shader_flags(u8* a, u8* b, u8* c);

void gfx_soft_set_combiner_hint(u8 hint);
void gfx_soft_clear_combiner_hint();
void gfx_soft_set_fog(u8 on, s32 r, s32 g, s32 b, s32 mode);
void gfx_soft_set_fog_params(u8 from_z, float multiplier, float offset);
void gfx_soft_set_shade_lerp(u8 on, s32 r, s32 g, s32 b);
void gfx_soft_set_texel_lerp(u8 on);
void gfx_soft_set_two_cycle(u8 on);
void gfx_soft_set_fill_rule(u8 on);
void gfx_soft_set_edge_mode(u8 on);
