// Triangle setup: edges, planes, gradients and the per-draw constants of one
// screen-space triangle, captured from the draw state at the moment of the
// call.
#include "gfx/soft/soft_setup.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_pending.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_span_support.h"

// Switches of the setup, -1 until read.
static s32 setup_pshade = -1;   // ZUL_PSHADE: shade planes carry 1/w; on unless "0"
static s32 setup_decaldz = -1;  // ZUL_DECALDZ: slope-based decal tolerance; on unless "0"
static s32 setup_hudtri = -1;   // ZUL_HUDTRI: HUD triangles 0 nearest, 1 bilinear, 2 as the sampler says

// Untextured-draw messages so far (at most four in the program's life).
static u32 setup_untextured_messages = 0;

enum { SETUP_UNTEXTURED_MESSAGES = 4 };

static s32 setup_switch_on(const char* name) {
    const char* v = port_getenv(name);
    return (v != nullptr && v[0] == '0') ? 0 : 1;
}

static s32 setup_hudtri_mode() {
    if (setup_hudtri < 0) {
        const char* v = port_getenv("ZUL_HUDTRI");
        long n = v != nullptr ? strtol(v, nullptr, 10) : 0;
        setup_hudtri = (n == 1 || n == 2) ? (s32)n : 0;
    }
    return setup_hudtri;
}

// A float as 16.16 fixed point, saturated.
static inline s32 setup_fixed16(float x) { return gfx_soft_trunc(x * 65536.0f); }

// The integer part of a colour value in 16.16, saturated to a byte.
static inline s32 setup_colour_byte(float x) {
    s32 i = setup_fixed16(x) >> 16;
    return i < 0 ? 0 : i > 255 ? 255 : i;
}

static inline bool setup_pow2(s32 n) { return n > 0 && (n & (n - 1)) == 0; }

static inline s32 setup_max(s32 a, s32 b) { return a > b ? a : b; }
static inline s32 setup_min(s32 a, s32 b) { return a < b ? a : b; }

// The smaller and larger of two finite floats (of +0 and -0 either, which
// round to the same column).
static inline float setup_minf(float a, float b) { return b < a ? b : a; }
static inline float setup_maxf(float a, float b) { return b > a ? b : a; }

// Clears a record in 16-byte stores (a library memset stores 8 bytes a step).
template <typename T>
static inline void setup_clear(T* record) {
    static_assert(sizeof(T) % 4 == 0);
    u8* bytes = (u8*)record;
    const uint32x4_t zero = vdupq_n_u32(0);
    size_t i = 0;
    for (; i + 16 <= sizeof(T); i += 16) vst1q_u8(bytes + i, vreinterpretq_u8_u32(zero));
    for (; i < sizeof(T); i += 4) vst1q_lane_u32((u32*)(bytes + i), zero, 0);
}

// g0 * v0 + g1 * v1 + g2 * v2.
static inline float setup_gradient(const float* g, const float* v) {
    return g[0] * v[0] + g[1] * v[1] + g[2] * v[2];
}

// Fills the SpanSetup's texture fields from a valid arena entry.
static void setup_texture(SpanSetup* s, const TextureArenaEntry* e) {
    s->texels = e->texels;
    s->tex_width = e->width;
    s->tex_height = e->height;
    s->clamp_s = (s32)e->clamp_s;
    s->clamp_t = (s32)e->clamp_t;
    s->mask_s = setup_pow2(e->width) ? e->width - 1 : -1;
    s->mask_t = setup_pow2(e->height) ? e->height - 1 : -1;
    s->texels16 = e->texels16;
    s->tex_width_f = (float)e->width;
    s->tex_height_f = (float)e->height;
}

// Fills the SpanSetup's detail fields from the selection and its entry.
static void setup_detail(SpanSetup* s, const DetailTextureSelection* d, const TextureArenaEntry* e) {
    s->detail_texels = e->texels;
    s->detail_width = e->width;
    s->detail_mask_s = e->width - 1;
    s->detail_mask_t = e->height - 1;
    s->detail_shift[0] = (s32)d->s_left_shift;
    s->detail_shift[1] = (s32)d->s_right_shift;
    s->detail_shift[2] = (s32)d->t_left_shift;
    s->detail_shift[3] = (s32)d->t_right_shift;
    // Sizes go up to 32768, whose limit needs the full unsigned range.
    s->detail_limit[0] = (s32)(((u32)e->width << 16) - 1);
    s->detail_limit[1] = (s32)(((u32)e->height << 16) - 1);
    s->detail_offset[0] = d->s_offset & s->detail_limit[0];
    s->detail_offset[1] = d->t_offset & s->detail_limit[1];
    for (int i = 0; i < 4; i++) {
        u16 f = d->factors[i] < 256 ? d->factors[i] : 256;
        s->detail_factor[i] = f;
        s->detail_factor_inv[i] = (u16)(256 - f);
    }
    s->detail_on = 1;
}

// The decal depth tolerance: the smallest power of two from 2 to 65536 above
// the depth slope (131072 when none is), at least 4.
static s32 setup_decal_tolerance(float slope) {
    s32 tolerance = 131072;
    for (s32 p = 2; p <= 65536; p <<= 1) {
        if ((float)p > slope) {
            tolerance = p;
            break;
        }
    }
    return tolerance < 4 ? 4 : tolerance;
}

s32 gfx_soft_setup_prepare(const BatchVertex* p0, const BatchVertex* p1, const BatchVertex* p2,
                           SoftSetupWork* w) {
    const BatchVertex* v[3] = {p0, p1, p2};
    const float x0 = p0->x, y0 = p0->y, x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;

    // Area and rejection. A triangle whose coordinates or area are not finite
    // has no edges to walk and is dropped like a degenerate one.
    const float area = (x2 - x0) * (y1 - y0) - (y2 - y0) * (x1 - x0);
    if (area == 0.0f) return -1;
    if (!std::isfinite(area) || !std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) ||
        !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2))
        return -1;

    // The pixel box: viewport, target, scissor and the vertices' extent. The
    // conversions saturate, so a vertex far off the target only widens the
    // box up to the target's edge.
    const SoftCurrentTarget* t = &gfx_soft_current;
    s32 bx0 = 0, by0 = 0, bx1 = t->width, by1 = t->height;
    if (t->viewport[2] > 0 && t->viewport[3] > 0) {
        bx0 = setup_max(bx0, t->viewport[0]);
        by0 = setup_max(by0, t->viewport[1]);
        bx1 = setup_min(bx1, t->viewport[0] + t->viewport[2]);
        by1 = setup_min(by1, t->viewport[1] + t->viewport[3]);
    }
    bx0 = setup_max(bx0, t->scissor[0]);
    by0 = setup_max(by0, t->scissor[1]);
    bx1 = setup_min(bx1, t->scissor[2]);
    by1 = setup_min(by1, t->scissor[3]);
    bx0 = setup_max(bx0, gfx_soft_floor(setup_minf(x0, setup_minf(x1, x2))));
    by0 = setup_max(by0, gfx_soft_floor(setup_minf(y0, setup_minf(y1, y2))));
    bx1 = setup_min(bx1, gfx_soft_ceil_to_int(setup_maxf(x0, setup_maxf(x1, x2))));
    by1 = setup_min(by1, gfx_soft_ceil_to_int(setup_maxf(y0, setup_maxf(y1, y2))));
    if (bx0 >= bx1 || by0 >= by1) return -1;

    // Every field of the float record and of the plane values below is
    // written; the SpanSetup and the optional entries start cleared.
    setup_clear(&w->setup);
    w->tex_entry = nullptr;
    w->detail_entry = nullptr;
    w->textured = 0;
    w->blend_twice_taken = 0;
    SpanSetup* s = &w->setup;
    const SoftDrawState* ds = &gfx_soft_draw_state;
    const SoftShaderRecord* rec = gfx_soft_current_shader;

    w->vertex[0] = p0;
    w->vertex[1] = p1;
    w->vertex[2] = p2;
    w->y_min = by0;
    w->y_end = by1;
    w->area = area;
    w->hud = gfx_soft_hud_flag != 0;
    w->depth_test = ds->depth_test != 0;
    w->fill_rule = ds->fill_rule != 0;
    // Without a record the shader counts as using constant inputs only.
    w->colour_texel = rec != nullptr ? rec->colour_texel : 0;
    w->colour_const = rec != nullptr ? rec->colour_const : 1;
    w->alpha_texel = rec != nullptr ? rec->alpha_texel : 0;
    w->alpha_const = rec != nullptr ? rec->alpha_const : 1;
    w->colour_texel1 = rec != nullptr ? rec->colour_texel1 : 0;
    w->edge_option = rec != nullptr ? rec->features.option[2] : 0;

    // Texture state. Only ids 1-4095 name entries; any other bound id draws
    // untextured like an entry without texels.
    s->mask_s = -1;
    s->mask_t = -1;
    if (rec != nullptr && (rec->features.tex0_used || rec->features.tex1_used)) {
        const u32 id = gfx_soft_texture_slots.id[0];
        const TextureArenaEntry* e =
            (id >= 1 && id < GFX_SOFT_TEXTURE_IDS) ? &gfx_soft_textures[id] : nullptr;
        // A size of 0 would reach the texel rule's remainder: such an entry
        // draws untextured.
        if (e != nullptr && e->valid && e->width > 0 && e->height > 0) {
            w->tex_entry = e;
            w->textured = 1;
            setup_texture(s, e);
        } else if (setup_untextured_messages < SETUP_UNTEXTURED_MESSAGES) {
            setup_untextured_messages++;
            gfx_log("gfx: untextured draw: tex %u not valid (bound %u/%u, arena %d%%)\n", id,
                    gfx_soft_texture_slots.id[0], gfx_soft_texture_slots.id[1],
                    (int)gfx_soft_arena_percent());
        }
    }

    // Filtering: bilinear, but for HUD triangles as ZUL_HUDTRI says.
    if (w->textured) {
        if (!w->hud) {
            s->bilinear = 1;
        } else {
            s32 mode = setup_hudtri_mode();
            s->bilinear = mode == 1 || (mode == 2 && w->tex_entry->linear);
        }
    }

    // Detail texture: a valid one with power-of-two sizes, else none.
    const DetailTextureSelection* d = &gfx_soft_detail;
    if (d->id != 0 && d->id < GFX_SOFT_TEXTURE_IDS) {
        const TextureArenaEntry* e = &gfx_soft_textures[d->id];
        if (e->valid && setup_pow2(e->width) && setup_pow2(e->height)) {
            w->detail_entry = e;
            setup_detail(s, d, e);
        }
    }
    s->second_bilinear = s->detail_on ? s->bilinear : (u8)!w->depth_test;
    s->second_bilinear_copy = s->second_bilinear;

    // Fog: off for a mode-less triangle whose vertex alphas are all 0. With
    // fog from z each vertex's alpha is the fog factor.
    const bool alphas_zero = p0->a == 0 && p1->a == 0 && p2->a == 0;
    s->fog_on = ds->fog_on && !(ds->fog_mode < 0 && alphas_zero);
    s->fog_mode = ds->fog_mode;
    s->fog_colour[0] = (u16)ds->fog_b;
    s->fog_colour[1] = (u16)ds->fog_g;
    s->fog_colour[2] = (u16)ds->fog_r;
    s->fog_colour[3] = 0;
    float alpha[3];
    for (int i = 0; i < 3; i++) {
        alpha[i] = v[i]->a;
        if (ds->fog_from_z) {
            float f = ds->fog_offset + ds->fog_multiplier * v[i]->z;
            if (f < -16000.0f) f = -16000.0f;
            if (f > 16000.0f) f = 16000.0f;
            alpha[i] = f;
        }
    }

    // Flat: one colour on all three vertices.
    const bool flat = p0->r == p1->r && p0->r == p2->r && p0->g == p1->g && p0->g == p2->g &&
                      p0->b == p1->b && p0->b == p2->b && alpha[0] == alpha[1] &&
                      alpha[0] == alpha[2];

    // Perspective: texture coordinates (and with ZUL_PSHADE the shade) are
    // interpolated divided by w when all three vertices have 1/w > 0.
    const bool all_q = p0->q > 0.0f && p1->q > 0.0f && p2->q > 0.0f;
    if (setup_pshade < 0) setup_pshade = setup_switch_on("ZUL_PSHADE");
    s->perspective = w->textured && all_q;
    s->shade_perspective =
        setup_pshade && w->depth_test && w->textured && !w->hud && !flat && all_q;
    for (int i = 0; i < 3; i++) {
        const float f = s->shade_perspective ? v[i]->q : 1.0f;
        w->vert_red[i] = v[i]->r * f;
        w->vert_green[i] = v[i]->g * f;
        w->vert_blue[i] = v[i]->b * f;
        w->vert_alpha[i] = alpha[i] * f;
        w->vert_x[i] = v[i]->x;
        w->vert_y[i] = v[i]->y;
        w->vert_z[i] = v[i]->z;
        w->vert_q[i] = v[i]->q;
        w->vert_sq[i] = s->perspective ? v[i]->s * v[i]->q : v[i]->s;
        w->vert_tq[i] = s->perspective ? v[i]->t * v[i]->q : v[i]->t;
    }

    // Gradients per pixel in x from the barycentric x-gradients.
    const float k = 1.0f / area;
    w->inv_area = k;
    w->weight_dx[0] = (y2 - y1) * k;
    w->weight_dx[1] = (y0 - y2) * k;
    w->weight_dx[2] = (y1 - y0) * k;
    s->dq_dx = setup_gradient(w->weight_dx, w->vert_q);
    s->dsq_dx = setup_gradient(w->weight_dx, w->vert_sq);
    s->dtq_dx = setup_gradient(w->weight_dx, w->vert_tq);
    s->dz_dx = setup_gradient(w->weight_dx, w->vert_z);
    if (!flat) {
        s->dr_dx = setup_gradient(w->weight_dx, w->vert_red);
        s->dg_dx = setup_gradient(w->weight_dx, w->vert_green);
        s->db_dx = setup_gradient(w->weight_dx, w->vert_blue);
        s->da_dx = setup_gradient(w->weight_dx, w->vert_alpha);
    }
    s->dcolour_dx_fixed[0] = setup_fixed16(s->db_dx);
    s->dcolour_dx_fixed[1] = setup_fixed16(s->dg_dx);
    s->dcolour_dx_fixed[2] = setup_fixed16(s->dr_dx);
    s->dcolour_dx_fixed[3] = setup_fixed16(s->da_dx);

    // Depth step in fixed point, the slope limited to 6 (ZUL_NEARW) or 1.
    const float limit = gfx_soft_nearw_enabled() ? 6.0f : 1.0f;
    float dz = s->dz_dx;
    if (dz < -limit) dz = -limit;
    if (dz > limit) dz = limit;
    s->dz_dx_fixed = gfx_soft_trunc(dz * (float)GFX_SOFT_DEPTH_ONE);

    // Decal tolerance.
    if (ds->decal) {
        if (setup_decaldz < 0) setup_decaldz = setup_switch_on("ZUL_DECALDZ");
        if (!setup_decaldz) {
            s->decal_mode = 4;
        } else {
            const float dz_dy =
                ((x2 - x0) * p1->z + (x1 - x2) * p0->z + (x0 - x1) * p2->z) / area;
            s->decal_mode = setup_decal_tolerance((fabsf(s->dz_dx) + fabsf(dz_dy)) * 262140.0f);
        }
    }

    // Flat colour bytes of P0.
    w->flat_argb[0] = setup_colour_byte(w->vert_alpha[0]);
    w->flat_argb[1] = setup_colour_byte(w->vert_blue[0]);
    w->flat_argb[2] = setup_colour_byte(w->vert_green[0]);
    w->flat_argb[3] = setup_colour_byte(w->vert_red[0]);

    // Alpha stage: with option bit 26 the coverage threshold, the backdrop
    // test and (when everything for it is there) edge-pixel recording.
    const u32 pixels = (u32)t->width * (u32)t->height;
    s->coverage_level = w->edge_option ? 85 : 8;
    s->edge_flags = w->edge_option ? 0 : 1;
    s->edge_record = w->edge_option && w->depth_test && ds->edge_mode &&
                     gfx_soft_switches.option[GFX_SOFT_OPT_EDGETINT] &&
                     gfx_soft_frame.edge_marks_size >= pixels;
    if (s->edge_record) {
        gfx_soft_edge_list_use(t->colour);
        s->backdrop = 0;
        s->backdrop_mask = 0;
    } else {
        s->backdrop = gfx_soft_targets.same_size ? (s32)(gfx_soft_frame.clear_colour & 0xFFFFFF) : 0;
        s->backdrop_mask = 0xFFFFFF;
    }
    if (s->fog_on && s->fog_mode >= 0)
        s->cycle_mode = 3;
    else if (!w->alpha_texel)
        s->cycle_mode = 2;
    else if (w->alpha_const || ds->two_cycle)
        s->cycle_mode = 0;
    else
        s->cycle_mode = 1;

    s->use_alpha = ds->use_alpha != 0;
    s->depth_write = ds->depth_write != 0;
    // Blend twice: a blended, depth-tested, textured triangle without depth
    // writes gets its second blend here instead of a second drawing.
    if (gfx_soft_blend_twice && s->use_alpha && w->depth_test && w->textured && !ds->depth_write) {
        s->fog_blend = 1;
        s->depth_write = 0;
        w->blend_twice_taken = 1;
    }
    s->zskip_step = (gfx_soft_switches.option[GFX_SOFT_OPT_ZSKIP] && w->depth_test) ? 4 : 0;

    // The float-edge record. Edge i runs from vertex a to vertex b; its plane
    // coefficients carry the opposite vertex's attributes over |A|.
    SoftTriangle* tri = &w->tri;
    static const int edge_from[3] = {1, 2, 0};
    static const int edge_to[3] = {2, 0, 1};
    float* edge[3] = {tri->edge0, tri->edge1, tri->edge2};
    float* colour_k[3] = {tri->colour_k0, tri->colour_k1, tri->colour_k2};
    float* tex_k[3] = {tri->tex_k0, tri->tex_k1, tri->tex_k2};
    const float sign = area > 0.0f ? 1.0f : -1.0f;
    const float xr = (float)bx0 + 0.5f;
    const float abs_area = fabsf(area);
    for (int i = 0; i < 3; i++) {
        const BatchVertex* a = v[edge_from[i]];
        const BatchVertex* b = v[edge_to[i]];
        edge[i][0] = (xr - a->x) * (b->y - a->y);
        edge[i][1] = b->x - a->x;
        edge[i][2] = a->y;
        tri->edge_step[i] = (b->y - a->y) * sign;
        tri->fill_mode[i] = tri->edge_step[i] > 0.0f ? 0 : tri->edge_step[i] < 0.0f ? 1 : 2;
        colour_k[i][0] = w->vert_blue[i] / abs_area;
        colour_k[i][1] = w->vert_green[i] / abs_area;
        colour_k[i][2] = w->vert_red[i] / abs_area;
        colour_k[i][3] = w->vert_alpha[i] / abs_area;
        tex_k[i][0] = w->vert_sq[i] / abs_area;
        tex_k[i][1] = w->vert_tq[i] / abs_area;
        tex_k[i][2] = w->vert_q[i] / abs_area;
        tex_k[i][3] = w->vert_z[i] / abs_area;
    }
    tri->flat_colour[0] = w->vert_blue[0];
    tri->flat_colour[1] = w->vert_green[0];
    tri->flat_colour[2] = w->vert_red[0];
    tri->flat_colour[3] = w->vert_alpha[0];
    tri->sign = sign;
    tri->x_min = bx0;
    tri->x_end = bx1;
    tri->stride = t->width;
    tri->flat = flat;
    tri->perspective = s->perspective;
    tri->coverage = nullptr;
    tri->colour = t->colour;
    tri->depth = t->depth;
    tri->span_fn = nullptr;
    tri->setup = s;
    return 0;
}

void gfx_soft_setup_fill_fixed(const SoftSetupWork* w, u8 use_pipeline, SoftFixedTriangle* out) {
    const SpanSetup* s = &w->setup;
    const SoftTriangle* tri = &w->tri;
    const SoftDrawState* ds = &gfx_soft_draw_state;
    memset(out, 0, sizeof(*out));
    for (int i = 0; i < 3; i++) {
        out->vert_alpha[i] = w->vert_alpha[i];
        out->vert_blue[i] = w->vert_blue[i];
        out->vert_red[i] = w->vert_red[i];
        out->vert_green[i] = w->vert_green[i];
        out->vert_z[i] = w->vert_z[i];
        out->vert_q[i] = w->vert_q[i];
        out->vert_sq[i] = w->vert_sq[i];
        out->vert_tq[i] = w->vert_tq[i];
        out->edge0[i] = tri->edge0[i];
        out->edge1[i] = tri->edge1[i];
        out->edge2[i] = tri->edge2[i];
        out->weight_dx[i] = w->weight_dx[i];
    }
    out->colour_dx[0] = s->da_dx;
    out->colour_dx[1] = s->db_dx;
    out->colour_dx[2] = s->dg_dx;
    out->colour_dx[3] = s->dr_dx;
    out->inv_area = w->inv_area;
    out->dq_dx = s->dq_dx;
    out->dsq_dx = s->dsq_dx;
    out->dtq_dx = s->dtq_dx;
    out->dz_dx = s->dz_dx;
    out->colour_dx_fixed[0] = s->dcolour_dx_fixed[3];
    out->colour_dx_fixed[1] = s->dcolour_dx_fixed[0];
    out->colour_dx_fixed[2] = s->dcolour_dx_fixed[1];
    out->colour_dx_fixed[3] = s->dcolour_dx_fixed[2];
    out->dz_dx_fixed = s->dz_dx_fixed;
    out->coverage_level = s->coverage_level;
    out->edge_flags = s->edge_flags;
    out->fog_mode = s->fog_mode;
    out->fog_rgb[0] = s->fog_colour[0];
    out->fog_rgb[1] = s->fog_colour[1];
    out->fog_rgb[2] = s->fog_colour[2];
    for (int i = 0; i < 4; i++) out->flat_argb[i] = w->flat_argb[i];
    out->lerp_colour[0] = ds->shade_lerp_b;
    out->lerp_colour[1] = ds->shade_lerp_g;
    out->lerp_colour[2] = ds->shade_lerp_r;
    out->x_end = tri->x_end;
    out->x_min = tri->x_min;
    out->tex_height = s->tex_height;
    out->tex_width = s->tex_width;
    out->clamp_s = s->clamp_s;
    out->clamp_t = s->clamp_t;
    out->mask_s = s->mask_s;
    out->mask_t = s->mask_t;
    out->decal_mode = s->decal_mode;
    out->backdrop = s->backdrop;
    out->backdrop_mask = s->backdrop_mask;

    out->alpha_modulate = w->alpha_const || ds->two_cycle;
    out->alpha_from_texel = w->alpha_texel;
    out->modulate_fast = ds->combiner_hint == 0 && !w->colour_texel1;
    out->use_pipeline = use_pipeline;
    out->second_bilinear = s->second_bilinear;
    out->depth_write = s->depth_write;
    out->edge_record = s->edge_record;
    out->flat = tri->flat;
    out->fog_on = s->fog_on;
    out->fill_rule = w->fill_rule;
    out->perspective = s->perspective;
    out->shade_perspective = s->shade_perspective;
    out->colour_combine = w->colour_const || ds->two_cycle;
    out->texel_colour = w->colour_texel;
    out->alpha_as_colour = w->colour_texel1;
    out->texels16 = s->texels16;
    out->colour_add = ds->combiner_hint != 0;
    out->lerp_to_shade = ds->shade_lerp_on && !ds->texel_lerp_on;
    out->lerp_to_constant = ds->texel_lerp_on != 0;
    out->bilinear = s->bilinear;
    out->depth_test = w->depth_test;

    out->tex_entry = w->tex_entry;
    out->texels = s->texels;
    out->colour = tri->colour;
    out->depth = tri->depth;
    out->coverage = nullptr;
    out->setup_copy = *s;

    // Fill-rule edges, each stored from its upper vertex (ties: the smaller
    // x), so dy >= 0; the direction turns when the edge was reversed.
    static const int edge_from[3] = {1, 2, 0};
    static const int edge_to[3] = {2, 0, 1};
    for (int i = 0; i < 3; i++) {
        const int a = edge_from[i], b = edge_to[i];
        const bool reverse =
            w->vert_y[b] < w->vert_y[a] || (w->vert_y[b] == w->vert_y[a] && w->vert_x[b] < w->vert_x[a]);
        const int top = reverse ? b : a, bottom = reverse ? a : b;
        SoftFillEdge* e = &out->fill_edges[i];
        e->start_x = w->vert_x[top];
        e->start_y = w->vert_y[top];
        e->dx = w->vert_x[bottom] - w->vert_x[top];
        e->dy = w->vert_y[bottom] - w->vert_y[top];
        e->direction = reverse ? -tri->sign : tri->sign;
        e->top_left = e->direction * e->dy < 0.0f || (e->dy == 0.0f && e->direction * e->dx < 0.0f);
    }
    out->use_alpha = s->use_alpha;
    out->hud_filter = w->hud;
    out->detail_copy = gfx_soft_detail;
    if (w->detail_entry != nullptr) {
        out->second_entry_copy = *w->detail_entry;
        out->second_entry = &out->second_entry_copy;
    }
}

u64 gfx_soft_fragments = 0;

s32 gfx_soft_setup_triangle(const BatchVertex* p0, const BatchVertex* p1, const BatchVertex* p2) {
    SoftSetupWork w;
    gfx_soft_blend_twice_taken = 0;
    if (gfx_soft_setup_prepare(p0, p1, p2, &w) < 0) return -1;
    gfx_soft_blend_twice_taken = w.blend_twice_taken;
    const s32 drawn = gfx_soft_route_triangle(&w);
    if (drawn > 0) gfx_soft_fragments += (u64)drawn;
    return drawn;
}
