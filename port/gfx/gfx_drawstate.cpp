// The draw state: before the triangles of a draw are emitted, the
// rasteriser's depth, viewport, scissor, combiner, textures, lerp hints and
// fog are brought in line with the N64 state. The result stays valid until a
// state change; each rasteriser state is sent only when it differs from what
// the rasteriser was last told, and the batch is flushed before each send.
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_plans.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_arena.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_shader.h"

// Turns the current RDP state into rasteriser settings and the per-draw record in gfx_draw. Both
// setup functions at the end run gfx_draw_state: it derives a combiner id from the mode bits,
// finds the shader, and lets the shader's texture use decide which units are imported. Planning,
// coordinates and fog follow, and they read what the earlier steps stored, so the order matters.
// What was last sent is remembered in gfx_frame.render_cache for the switches and in gfx_backend
// for the rest. gfx_draw_state_view can also be called alone.
enum { CACHE_DEPTH_TEST, CACHE_DEPTH_WRITE, CACHE_DECAL, CACHE_USE_ALPHA, CACHE_FILL_RULE };

// One cached switch of the renderer: flush and send when it changes.
static void gfx_send_flag(int slot, bool on, void (*send)(bool)) {
    // gfx_start_frame fills the cache with -1, which equals neither 0 nor 1, so the first use of a
    // slot in a frame sends its value.
    s32& cached = gfx_frame.render_cache[slot];
    if (cached == (s32)on) return;
    // The triangles gathered so far belong to the old setting and have to be drawn before the new
    // one arrives.
    gfx_flush_triangles();
    send(on);
    cached = on;
}

static void gfx_state_depth() {
    const GfxRendererOps* r = gfx_frame.renderer;
    gfx_send_flag(CACHE_DEPTH_TEST, (gfx_rdp.geometry_mode & G_ZBUFFER) != 0, r->set_depth_test);
    gfx_send_flag(CACHE_DEPTH_WRITE, (gfx_rdp.othermode_l & GFX_OM_L_Z_UPDATE) != 0, r->set_depth_write);
    // The decal mode is matched on all bits of its constant, because a plain nonzero test would
    // also accept a mode that shares just some of them.
    gfx_send_flag(CACHE_DECAL, (gfx_rdp.othermode_l & GFX_OM_L_ZMODE_DECAL) == GFX_OM_L_ZMODE_DECAL, r->set_decal);
}

// The changed mark is a cheap gate in front of two real comparisons: gfx_run sets it for each task
// it draws, yet an identical viewport or scissor is still not sent again.
void gfx_draw_state_view() {
    if (!gfx_view.changed) return;
    GfxBackendState& S = gfx_backend;
    const GfxRendererOps* r = gfx_frame.renderer;
    const s16* v = gfx_view.viewport;
    // Until the known mark is set, the remembered rectangle was never sent, so a match with it
    // would prove nothing.
    if (!S.viewport_known || memcmp(S.viewport, v, sizeof S.viewport) != 0) {
        gfx_flush_triangles();
        r->set_viewport(v[0], v[1], v[2], v[3]);
        memcpy(S.viewport, v, sizeof S.viewport);
        S.viewport_known = 1;
    }
    const s16* s = gfx_view.scissor;
    if (!S.scissor_known || memcmp(S.scissor, s, sizeof S.scissor) != 0) {
        gfx_flush_triangles();
        r->set_scissor(s[0], s[1], s[2], s[3]);
        memcpy(S.scissor, s, sizeof S.scissor);
        S.scissor_known = 1;
    }
    gfx_view.changed = 0;
}

// The option bits of the id and the edge mode and fill rule they imply.
// A rectangle in copy mode with threshold alpha compare has texture edges.
static u32 gfx_state_options(u32 id, bool* use_alpha, bool rect) {
    u32 l = gfx_rdp.othermode_l;
    // This reads the blender's last selector, bits 16-17 for the second cycle and 18-19 for the
    // first. Value 0 selects one minus alpha, which means the draw blends by its alpha.
    bool alpha = gfx_cycle_type() == GFX_CYCLE_TWO ? (l >> 16 & 3) == 0 : (l >> 18 & 3) == 0;
    // Bits 30-31 are the first blender cycle's first colour selector, where 3 selects the fog
    // colour.
    bool fog = (l >> 30 & 3) == 3;
    bool copy = gfx_cycle_type() == GFX_CYCLE_COPY;
    bool edge = (l & GFX_OM_L_CVG_X_ALPHA) != 0 || (rect && copy && (l & 3) == 1);
    bool noise = (l & 3) == 3;
    // A texture edge is cut out by alpha, so the alpha part of the id must survive even when the
    // blender itself does not blend.
    if (edge) alpha = true;
    s32 edge_mode = gfx_switch(GFX_SW_EDGEOPAQUE) && edge && !(l & GFX_OM_L_FORCE_BLEND);
    // The edge mode is remembered in gfx_backend and not in render_cache, so the start of a frame
    // does not force it to be sent again.
    if (edge_mode != gfx_backend.edge_mode) {
        gfx_flush_triangles();
        gfx_soft_set_edge_mode((u8)edge_mode);
        gfx_backend.edge_mode = edge_mode;
    }
    bool fill = alpha && gfx_switch(GFX_SW_FILLRULE) && !(l & GFX_OM_L_AA);
    // The lambda captures nothing, so it converts to the plain function pointer that gfx_send_flag
    // takes.
    gfx_send_flag(CACHE_FILL_RULE, fill, [](bool on) { gfx_soft_set_fill_rule(on); });
    // The option bits are cleared first so that the result depends on the present mode bits and
    // not on options already in the id.
    id &= ~(GFX_CC_USE_ALPHA | GFX_CC_FOG | GFX_CC_TEXTURE_EDGE | GFX_CC_NOISE);
    // Without alpha the id loses its alpha part, bits 12 to 23, so draws that differ only there
    // share one combiner: 0x00A00045 becomes 0x00000045.
    if (alpha) id |= GFX_CC_USE_ALPHA;
    else id &= ~0x00FFF000u;
    if (fog) id |= GFX_CC_FOG;
    if (edge) id |= GFX_CC_TEXTURE_EDGE;
    if (noise) id |= GFX_CC_NOISE;
    *use_alpha = alpha;
    return id;
}

// The two-texture kind rewrites the id: kind 1 draws texel 0's colour with
// the alpha part kept, kind 3 texel 0 in colour and alpha.
static u32 gfx_state_two_texture(u32 id, bool use_alpha, int* kind) {
    *kind = gfx_switch(GFX_SW_TPE) ? gfx_cc_two_texture_kind(use_alpha) : 0;
    const u32 options = GFX_CC_USE_ALPHA | GFX_CC_FOG | GFX_CC_TEXTURE_EDGE | GFX_CC_NOISE;
    // The colour part is replaced and the alpha part kept, so 0x00A00045 becomes 0x00A00200.
    if (*kind == 1)
        return (id & (0x00FFF000u | options | GFX_CC_ALPHA_A_ONE | GFX_CC_ALPHA_D_ONE)) | 1u << 9;
    // Bits 9 and 21 are the same position in the colour part and in the alpha part, which lie
    // twelve bits apart.
    if (*kind == 3) return (id & options) | 1u << 9 | 1u << 21;
    return id;
}

static void gfx_state_shader(GfxCombiner* c) {
    // Records are compared by address, so gfx_draw_state has to refresh c->shader before it calls
    // this.
    if (c->shader == gfx_current_shader) return;
    gfx_flush_triangles();
    const GfxRendererOps* r = gfx_frame.renderer;
    r->unload_shader(gfx_current_shader);
    r->load_shader(c->shader);
    gfx_current_shader = c->shader;
}

// The sampler of a unit's bound texture.
static void gfx_state_sampler(u32 unit) {
    // The last settings are kept with the cached texture and not with the unit, so a texture that
    // comes back with the same filter and wrap modes needs no new call.
    GfxTextureCacheEntry* e = gfx_texcache.bound[unit];
    if (e == nullptr) return;
    // The wrap modes come from tile 0 whichever unit is being set.
    const GfxTileDescriptor& d = gfx_tiles.tile[0];
    u8 linear = gfx_filtering();
    if (e->sampler_linear == linear && e->sampler_cms == d.eff_cms && e->sampler_cmt == d.eff_cmt) return;
    gfx_flush_triangles();
    gfx_frame.renderer->set_sampler(unit, linear, d.eff_cms, d.eff_cmt);
    e->sampler_linear = linear;
    e->sampler_cms = d.eff_cms;
    e->sampler_cmt = d.eff_cmt;
}

static void gfx_import_unit(u32 unit) {
    // An import can reset the texture arena, so triangles that still refer to the present textures
    // are drawn first.
    gfx_flush_triangles();
    if (unit == 1) gfx_import_second_texture();
    else gfx_import_texture(0);
}

static void gfx_state_textures(const u8 uses[2], bool reads_t1) {
    GfxTileState& T = gfx_tiles;
    gfx_load_slots.draw_tmem[0] = T.tile[0].tmem;
    gfx_load_slots.draw_tmem[1] = T.tile[1].tmem;
    // If the combiner reads texel 1, both units are needed even when the shader reports one: uses
    // {1, 0} with reads_t1 set turns on both.
    bool unit_on[2] = {uses[0] || reads_t1, uses[1] || reads_t1};
    // Two rounds are the limit, so textures that keep causing resets cannot hold the loop for
    // ever.
    for (int round = 0; round < 2; round++) {
        u32 epoch = gfx_texcache.epoch;
        for (u32 unit = 0; unit < 2; unit++) {
            if (!unit_on[unit]) continue;
            if (T.texture_changed[unit]) {
                gfx_import_unit(unit);
                // The mark is cleared after the import. If the import for unit 1 resets the arena,
                // unit 0 is marked again after its turn has passed, and the second round picks it
                // up.
                T.texture_changed[unit] = 0;
            }
            gfx_state_sampler(unit);
        }
        // A reset during the imports emptied the arena and marked both
        // units changed: import them once more.
        if (epoch == gfx_texcache.epoch || !gfx_switch(GFX_SW_EPOCHFIX)) break;
    }
}

static void gfx_bind_unit0(u32 id) {
    // Only the flush depends on a change of texture; the bind itself is repeated even for the same
    // id.
    if (id != gfx_backend.unit0_id) gfx_flush_triangles();
    gfx_frame.renderer->bind_texture(0, id);
    gfx_backend.unit0_id = id;
}

// Two-texture planning. Returns whether a planner supplied the texture, with
// its size; *detail tells whether the detail planner took the draw instead.
static bool gfx_state_plans(int kind, bool tex1_used, u32* width, u32* height, bool* detail_planned) {
    const u8* c = gfx_rdp.cycle[0];
    u32 id = 0;
    bool detail = false;
    if (kind == 1 || kind == 3) {
        id = gfx_plan_tpe(kind, width, height);
        // The selectors a, b, c, d stand for (a - b) * c + d. With 1 and 2 as the texels, b from 8
        // up as zero and d 7 as zero, the values 1, 8, 2, 7 give texel 0 times texel 1.
        bool multiply = ((c[0] == 1 && c[2] == 2) || (c[0] == 2 && c[2] == 1)) && c[1] >= 8 && c[3] == 7;
        if (id == 0 && multiply) {
            detail = gfx_plan_detail(1) != 0;
            if (!detail) gfx_log("  multiply detail refused: why %d\n", 0);
        }
    } else if (tex1_used) {
        // The detail planner is asked first, and the blend planner runs only when it declines.
        detail = gfx_plan_detail(0) != 0;
        if (!detail) id = gfx_plan_blend(width, height);
    }
    if (detail) gfx_backend.detail_selected = 1;
    *detail_planned = detail;
    // A detail plan also ends here with id 0: the caller then binds texture 0 as usual and learns
    // of the detail through *detail_planned.
    if (id == 0) return false;
    gfx_bind_unit0(id);
    gfx_frame.renderer->set_sampler(0, gfx_filtering(), gfx_tiles.tile[0].eff_cms, gfx_tiles.tile[0].eff_cmt);
    return true;
}

// Texture scale and offset of the render tile.
static void gfx_state_coordinates(bool planned, u32 plan_w, u32 plan_h, bool detail) {
    GfxDrawState& D = gfx_draw;
    const GfxTileDescriptor& d = gfx_tiles.tile[0];
    u32 w = 1, h = 1;
    gfx_texture_size(0, &w, &h);
    // Both sizes are divisors below, so they are kept at 1 or more.
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    const GfxTextureCacheEntry* e = gfx_texcache.bound[0];
    D.mirror = e != nullptr ? e->mirror : 0;
    if (planned) {
        w = plan_w;
        h = plan_h;
    } else {
        // A mirrored axis is stored at twice its length, so a 32-texel width with mirror bit 0 set
        // counts as 64. A planned texture brings its own final size instead.
        if (D.mirror & 1) w *= 2;
        if (D.mirror & 2) h *= 2;
    }
    D.s_period = detail ? gfx_plans.detail_period[0] : 1.0f;
    D.t_period = detail ? gfx_plans.detail_period[1] : 1.0f;
    float base = gfx_filtering() ? 0.5f : 0.0f;
    // Vertex coordinates count 32nds of a texel. For a width of 32 the scale is 1/1024 before the
    // tile shift, so a coordinate of 1024 spans the texture once.
    D.s_scale = 1.0f / (32.0f * (float)w) * gfx_tile_shift_scale(d.shifts);
    D.t_scale = 1.0f / (32.0f * (float)h) * gfx_tile_shift_scale(d.shiftt);
    // The tile origin counts quarter texels. With filtering on, uls 8 and width 32 this gives (0.5
    // - 2) / 32 = -0.046875; the half texel is added only for filtering.
    D.s_offset = (base - d.uls / 4.0f) / (float)w;
    D.t_offset = (base - d.ult / 4.0f) / (float)h;
}

// Fog: in the vertex colour, or per pixel in the rasteriser.
static void gfx_state_fog(bool use_alpha) {
    // The textured, combiner, cc, combiner_hint and uses_lod fields of gfx_draw must already
    // describe this draw, since the choice below reads them.
    GfxDrawState& D = gfx_draw;
    GfxBackendState& S = gfx_backend;
    s32 mode = gfx_switch(GFX_SW_FOGPX);
    bool on = false;
    // The value -1 means that no constant alpha goes with the fog.
    s32 argument = -1;
    if (!D.blend_fog) {
        D.pixel_fog = 0;
        D.fog_alpha_from_vertex = 0;
    } else {
        u8 a = 0, b = 0, c = 0;
        gfx_soft_get_shader_flags(&a, &b, &c);
        bool textured_b = b && D.textured;
        bool black = gfx_rdp.fog[0] == 0 && gfx_rdp.fog[1] == 0 && gfx_rdp.fog[2] == 0;
        enum { OFF, ON, SHADE, CONSTANT, KEEP } outcome = OFF;
        u8 constant = 0;
        if (mode == 1) {
            outcome = !black && (!use_alpha || (textured_b && !c)) ? ON : OFF;
        } else if (mode == 2) {
            if (black && a && (!D.textured || (!D.combiner_hint && !gfx_cc.texel_lerp))) outcome = KEEP;
            else if (!use_alpha) outcome = ON;
            else if (textured_b && !c) outcome = ON;
            else if (!c) outcome = OFF;
            else {
                const GfxCombiner* cb = D.combiner;
                // The combiner's alpha is sampled at shade alpha 0, 77 and 255. Results of 0, 77,
                // 255 mean it passes shade alpha through, three equal results mean it is constant,
                // and a set such as 0, 38, 128 fits neither and turns pixel fog off.
                u8 r0 = gfx_combiner_alpha_for(cb, D.cc, 0, 0), r1 = gfx_combiner_alpha_for(cb, D.cc, 77, 0),
                   r2 = gfx_combiner_alpha_for(cb, D.cc, 255, 0);
                // When the combiner uses the LOD value, two samples are repeated with another LOD;
                // a different answer means the three samples cannot describe the draw.
                bool lod_stable = !D.uses_lod || (gfx_combiner_alpha_for(cb, D.cc, 77, 128) == r1 &&
                                                  gfx_combiner_alpha_for(cb, D.cc, 0, 255) == r0);
                if (!lod_stable) outcome = OFF;
                else if (r0 == 0 && r1 == 77 && r2 == 255) outcome = SHADE;
                else if (r0 == r1 && r1 == r2 && (!b || gfx_switch(GFX_SW_FOGTEXA))) outcome = CONSTANT, constant = r0;
                else outcome = OFF;
            }
        }
        switch (outcome) {
        case OFF: D.pixel_fog = 0, D.fog_mode = 0, D.fog_alpha_from_vertex = 0; break;
        // KEEP leaves fog_mode as an earlier draw set it. It is chosen only when a is nonzero, so
        // the addition of 4 below cannot pile up on the old value.
        case KEEP: D.pixel_fog = 0, D.fog_alpha_from_vertex = 0; break;
        case ON: D.pixel_fog = 1, D.fog_mode = 1, D.fog_alpha_from_vertex = 1; break;
        case SHADE: D.pixel_fog = 1, D.fog_mode = 1, D.fog_alpha_from_vertex = 0; break;
        case CONSTANT: D.pixel_fog = 1, D.fog_mode = 2, D.fog_alpha_from_vertex = 1, argument = constant; break;
        }
        if (!a) D.fog_mode += 4;
        on = D.pixel_fog;
    }
    s32 rgb[3] = {gfx_rdp.fog[0], gfx_rdp.fog[1], gfx_rdp.fog[2]};
    if (!on) {
        // The colour is not remembered when fog goes off; turning it on again sends everything
        // because fog_on is then not 1.
        if (S.fog_on != 0) {
            gfx_flush_triangles();
            gfx_soft_set_fog(0, rgb[0], rgb[1], rgb[2], -1);
            S.fog_on = 0;
        }
        return;
    }
    if (S.fog_on != 1 || memcmp(S.fog_rgb, rgb, sizeof rgb) != 0 || S.fog_alpha != argument) {
        gfx_flush_triangles();
        gfx_soft_set_fog(1, rgb[0], rgb[1], rgb[2], argument);
        S.fog_on = 1;
        memcpy(S.fog_rgb, rgb, sizeof rgb);
        S.fog_alpha = argument;
    }
}

// Rectangles (rect) run the second cycle only when it reads texel 1 and
// ZUL_RECT2T is on, and draw without the combiner hint and pixel fog.
static void gfx_draw_state(bool rect) {
    GfxDrawState& D = gfx_draw;
    GfxBackendState& S = gfx_backend;
    const GfxRendererOps* r = gfx_frame.renderer;
    gfx_state_depth();
    gfx_draw_state_view();
    bool use_alpha = false;
    u32 id = gfx_state_options(gfx_rdp.combiner_id, &use_alpha, rect);
    // The second cycle counts only if cycle1_pass is clear, so a two-cycle draw with it set is
    // handled as one cycle.
    bool two_cycle = gfx_cycle_type() == GFX_CYCLE_TWO && !gfx_rdp.cycle1_pass;
    if (rect) two_cycle = two_cycle && gfx_cc_uses_texel1() && gfx_switch(GFX_SW_RECT2T);
    int kind = 0;
    if (!rect || two_cycle) id = gfx_state_two_texture(id, use_alpha, &kind);
    GfxCombiner* c = gfx_combiner_find(id);
    // A negative kind marks a combiner that has not been analysed yet, so the analysis is not
    // repeated for each draw.
    if (c->kind < 0) gfx_combiner_analyse(c);
    // The rasteriser recycles its last shader record when its table is full:
    // a record that now describes another id is looked up again, after the
    // triangles gathered with the record's present id are drawn.
    u8 unused[2][4];
    u32 shader_id = gfx_cc_shader_id(id, unused);
    if (c->shader == nullptr || c->shader->cc_id != shader_id) {
        gfx_flush_triangles();
        c->shader = gfx_shader_lookup(shader_id);
    }
    gfx_state_shader(c);
    if (gfx_log_on() && (id != S.last_trace_cc || gfx_rdp.othermode_l != S.last_trace_othermode_l)) {
        const u8* s = gfx_rdp.cycle[1];
        gfx_log("  tri state cc %08X cc2 %d [%u %u %u %u] othermode_l %08X h %08X prim %02X%02X%02X%02X env "
                "%02X%02X%02X%02X\n",
                id, two_cycle, s[0], s[1], s[2], s[3], gfx_rdp.othermode_l, gfx_rdp.othermode_h, gfx_rdp.prim[0],
                gfx_rdp.prim[1], gfx_rdp.prim[2], gfx_rdp.prim[3], gfx_rdp.env[0], gfx_rdp.env[1], gfx_rdp.env[2],
                gfx_rdp.env[3]);
        S.last_trace_cc = id;
        S.last_trace_othermode_l = gfx_rdp.othermode_l;
    }
    gfx_send_flag(CACHE_USE_ALPHA, use_alpha, r->set_use_alpha);

    u8 inputs = 0, uses[2] = {0, 0};
    // The shader must be settled by now, because its report of the textures it samples decides
    // which units are imported.
    r->shader_info(c->shader, &inputs, uses);
    bool samples = uses[0] || uses[1];
    bool reads_t1 = samples && gfx_cc_uses_texel1();
    gfx_state_textures(uses, reads_t1);

    u32 plan_w = 0, plan_h = 0;
    bool detail = false;
    // Planning comes after the imports and may replace the texture that was just bound to unit 0.
    bool planned = gfx_state_plans(kind, uses[1] != 0, &plan_w, &plan_h, &detail);
    if (!planned) {
        // The detail plan binds a second texture over texture 0, which stays
        // bound; otherwise a selection left from an earlier draw goes.
        if (S.detail_selected && !detail) {
            gfx_flush_triangles();
            gfx_soft_select_texture(0, 0, 0, 0, 0, nullptr, 0, 0, 0, 0, 0);
            S.detail_selected = 0;
            gfx_plans.detail_sent = 0;
        }
        const GfxTextureCacheEntry* e = gfx_texcache.bound[0];
        if (samples && e != nullptr) gfx_bind_unit0(e->texture_id);
    }

    D.cc = id;
    D.combiner = c;
    // The id keeps its fog option for rectangles too; only this field turns fog off for them.
    D.blend_fog = !rect && (gfx_rdp.othermode_l >> 30 & 3) == 3;
    D.textured = samples;
    D.inputs = inputs;
    D.planned = planned;
    D.plan_width = plan_w;
    D.plan_height = plan_h;
    gfx_state_coordinates(planned, plan_w, plan_h, detail);

    D.two_cycle = two_cycle;
    gfx_cc.two_cycle = two_cycle;
    if ((s32)two_cycle != S.two_cycle) {
        gfx_flush_triangles();
        gfx_soft_set_two_cycle(two_cycle);
        S.two_cycle = two_cycle;
    }
    gfx_shade_lerp_setup(id, two_cycle);

    // A running second cycle overrides the kind found by the analysis, so the constant and the
    // hint below are used only without it.
    D.vertex_colour_kind = two_cycle ? 2 : (u8)c->kind;
    D.force_alpha = c->force_alpha;
    D.uses_lod = c->uses_lod;
    u8 hint_rgb[3] = {0, 0, 0};
    D.combiner_hint = D.vertex_colour_kind == 1 && !rect ? gfx_cc_hint(id, hint_rgb) : 0;
    if ((s32)D.combiner_hint != S.hint) {
        gfx_flush_triangles();
        gfx_soft_set_combiner_hint(D.combiner_hint);
        S.hint = D.combiner_hint;
    }
    if (D.vertex_colour_kind == 1) {
        static const u8 zero[4] = {0, 0, 0, 0};
        gfx_eval_combiner(id, zero, 0, D.constant);
        // The hint replaces the three colour bytes and leaves the evaluated alpha in the fourth.
        if (D.combiner_hint) memcpy(D.constant, hint_rgb, 3);
    }
    if (D.vertex_colour_kind == 2 && gfx_switch(GFX_SW_VCPROG) != 0) gfx_vc_compile(id);
    // Fog comes last because it reads the hint and the combiner fields stored above.
    gfx_state_fog(use_alpha);
    gfx_rdp.draw_state_valid = 1;
}

void gfx_draw_state_setup() { gfx_draw_state(false); }
void gfx_draw_state_rect_setup() { gfx_draw_state(true); }
