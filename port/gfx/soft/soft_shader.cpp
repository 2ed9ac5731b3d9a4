// Shader records by combiner id and the draw-state setters.
#include "gfx/soft/soft_shader.h"

// Keeps a fixed table of decoded combiner records and one global draw state, both read when
// triangles are set up. A combiner id is looked up first and gets a new record only when the
// lookup finds none; creating or loading a record makes it current. The setters just store their
// arguments, unchecked, and values persist until set again.
SoftShaderRecord gfx_soft_shaders[GFX_SOFT_SHADERS];
s32 gfx_soft_shader_count = 0;
SoftShaderRecord* gfx_soft_current_shader = nullptr;

// Depth test and depth write on, fog mode none, everything else off.
SoftDrawState gfx_soft_draw_state = {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0.0f, 0.0f, 0, 0, 0, 0, 0, 0, 0};

// Linear scan over the filled slots only; null tells the caller to create the record.
SoftShaderRecord* gfx_soft_find_shader(u32 cc_id) {
    for (s32 i = 0; i < gfx_soft_shader_count; i++)
        if (gfx_soft_shaders[i].cc_id == cc_id) return &gfx_soft_shaders[i];
    return nullptr;
}

// The flags below are only ever raised, so the record is cleared first; a recycled slot would
// otherwise keep old ones. Input 0 raises none: colour inputs 1, 0, 6, 0 set colour_const,
// colour_texel and colour_texel1.
void gfx_soft_describe_shader(SoftShaderRecord* r, u32 cc_id) {
    *r = {};
    r->cc_id = cc_id;
    gfx_cc_decode_id(cc_id, &r->features);
    for (int i = 0; i < 4; i++) {
        u8 c = r->features.colour_in[i];
        u8 a = r->features.alpha_in[i];
        if (c >= 5) r->colour_texel = 1;
        if (c == GFX_CC_IN_TEXEL0_ALPHA) r->colour_texel1 = 1;
        if (c >= 1 && c <= 4) r->colour_const = 1;
        if (a >= 5) r->alpha_texel = 1;
        if (a >= 1 && a <= 4) r->alpha_const = 1;
    }
    // The marker bit counts only when the second alpha input really is texel 0.
    r->alpha_one_minus_texel = (cc_id & GFX_CC_SHADER_ALPHA_ONE_MINUS_TEXEL) != 0 &&
                               r->features.alpha_in[1] == GFX_CC_IN_TEXEL0;
}

// Does not look for an existing record with this id. Once 64 slots are filled, the count stays 64
// and slot 63 is overwritten, so its former id is no longer found.
SoftShaderRecord* gfx_soft_new_shader(u32 cc_id) {
    // A full table recycles its last record.
    SoftShaderRecord* r = gfx_soft_shader_count < GFX_SOFT_SHADERS
                              ? &gfx_soft_shaders[gfx_soft_shader_count++]
                              : &gfx_soft_shaders[GFX_SOFT_SHADERS - 1];
    gfx_soft_describe_shader(r, cc_id);
    gfx_soft_current_shader = r;
    return r;
}

void gfx_soft_load_shader(SoftShaderRecord* record) { gfx_soft_current_shader = record; }

void gfx_soft_unload_shader(SoftShaderRecord* record) {
    // Unloading a record that is not current changes nothing; the table entry stays findable
    // either way.
    if (record == nullptr || record == gfx_soft_current_shader) gfx_soft_current_shader = nullptr;
}

void gfx_soft_shader_info(SoftShaderRecord* record, u8* inputs, u8* uses) {
    *inputs = (u8)record->features.num_inputs;
    uses[0] = record->features.tex0_used;
    uses[1] = record->features.tex1_used;
}

// Without a current shader the result is 1, 0, 1; two-cycle forces a and c to 1 but leaves b
// alone.
void gfx_soft_get_shader_flags(u8* a, u8* b, u8* c) {
    const SoftShaderRecord* r = gfx_soft_current_shader;
    u8 two_cycle = gfx_soft_draw_state.two_cycle ? 1 : 0;
    *a = (r == nullptr || r->colour_const) ? 1 : two_cycle;
    *b = r != nullptr ? r->alpha_texel : 0;
    *c = (r == nullptr || r->alpha_const) ? 1 : two_cycle;
}

void gfx_soft_set_combiner_hint(u8 hint) { gfx_soft_draw_state.combiner_hint = hint; }
void gfx_soft_clear_combiner_hint() { gfx_soft_draw_state.combiner_hint = 0; }

void gfx_soft_set_fog(u8 on, s32 r, s32 g, s32 b, s32 mode) {
    SoftDrawState& s = gfx_soft_draw_state;
    s.fog_on = on;
    s.fog_r = r;
    s.fog_g = g;
    s.fog_b = b;
    s.fog_mode = mode;
}

void gfx_soft_set_fog_params(u8 from_z, float multiplier, float offset) {
    SoftDrawState& s = gfx_soft_draw_state;
    s.fog_from_z = from_z;
    s.fog_multiplier = multiplier;
    s.fog_offset = offset;
}

// The colour is overwritten even when switching off.
void gfx_soft_set_shade_lerp(u8 on, s32 r, s32 g, s32 b) {
    SoftDrawState& s = gfx_soft_draw_state;
    s.shade_lerp_on = on;
    s.shade_lerp_r = r;
    s.shade_lerp_g = g;
    s.shade_lerp_b = b;
}

void gfx_soft_set_texel_lerp(u8 on) { gfx_soft_draw_state.texel_lerp_on = on; }
void gfx_soft_set_two_cycle(u8 on) { gfx_soft_draw_state.two_cycle = on; }
void gfx_soft_set_fill_rule(u8 on) { gfx_soft_draw_state.fill_rule = on; }
void gfx_soft_set_edge_mode(u8 on) { gfx_soft_draw_state.edge_mode = on; }
