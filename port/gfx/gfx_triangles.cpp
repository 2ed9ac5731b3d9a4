// The triangle stage: where each triangle of the vertex buffer goes (the 3D
// or 2D layer, an 8-bit shadow picture in RAM, or nowhere), culling and
// clipping, and the batch of projected triangles handed to the rasteriser in
// one call. Every rasteriser state change flushes the batch first, so each
// batch is drawn with one state.
#include "gfx/gfx_triangles.h"

#include <cmath>
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_ram_images.h"
#include "gfx/gfx_rects.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_texture.h"
#include "gfx/gfx_tiles.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_span_support.h"
#include "port_ram.h"

// Turns each triangle of the vertex buffer into projected, coloured and textured vertices and
// collects them in gfx_batch until a flush draws them. gfx_draw_triangle drives the path: it sorts
// by colour image kind, rejects, picks the layer, culls and clips, makes gfx_draw valid, and hands
// what is left to gfx_emit_triangle. Emission reads gfx_draw and gfx_view, so both must be settled
// before it runs. 8-bit pictures bypass the batch and are filled in RAM at once. gfx_backend
// remembers what the rasteriser was told, and selecting a layer or starting a task makes part of
// it unknown again.
GfxBatch gfx_batch;
GfxDrawState gfx_draw;
GfxTriangleCounts gfx_triangle_counts;

// Nothing told yet: every state is sent at its first use.
static GfxBackendState gfx_backend_unknown() {
    GfxBackendState s = {};
    s.edge_mode = s.two_cycle = s.hint = s.fog_on = s.fog_alpha = -1;
    // The layer starts as the 3D one, not as unknown, so a first perspective triangle needs no
    // gfx_select_layer.
    s.layer = 1;
    return s;
}
GfxBackendState gfx_backend = gfx_backend_unknown();

// Drops pending triangles without drawing them. gfx_draw is emptied here but
// gfx_rdp.draw_state_valid is not touched; gfx_triangles_frame_reset clears that flag, and the
// next triangle then fills gfx_draw again.
void gfx_triangles_forget() {
    gfx_batch.triangles = gfx_batch.vertices = gfx_batch.bytes = gfx_batch.flushes = 0;
    gfx_draw = {};
    gfx_triangle_counts = {};
    gfx_backend = gfx_backend_unknown();
    gfx_cc = {};
    // Has to follow the clearing of gfx_cc, which would put these back to 0.
    gfx_cc.sent_texel_lerp = gfx_cc.sent_shade_lerp = -1;
    memset(&gfx_texcache, 0, sizeof gfx_texcache);
    gfx_tiles = {};
    gfx_ram_images_forget();
    gfx_rects_forget();
}

// Bits of a vertex's clip_codes. gfx_draw_triangle tests the AND of the three codes against the
// first two masks: a shared bit means all three vertices lie outside the same plane. It tests the
// OR against the last two, where one vertex outside is enough to ask for clipping.
enum : u32 {
    GFX_CLIP_KEEP = 0x1F00,     // clip codes a visible triangle may share
    GFX_CLIP_SIDES = 0x0F00,    // all three outside one side: nothing to draw
    GFX_CLIP_GUARDED = 0x1003,  // far, near and the guard band
    GFX_CLIP_NEAR_FAR = 0x0003,
};

// Below this |w| a vertex has no finite projection.
constexpr float GFX_W_EPSILON = 1e-6f;

// ---------------------------------------------------------------------------
// The batch

void gfx_flush_triangles() {
    GfxBatch& B = gfx_batch;
    // An empty batch costs nothing and is not counted, so callers can flush before any state
    // change without checking first.
    if (B.vertices == 0) return;
    B.flushes++;
    const GfxRendererOps* r = gfx_frame.renderer;
    // Fog is read at the flush, not at emission: changing it with triangles pending would change
    // those too. For depth z' = z / 2 + 1/2, fm * z + fo becomes 2 fm * z' + (fo - fm). With fm 4,
    // fo -3 and z 0.5 both give -1, the second from z' 0.75 as 8 * 0.75 - 7.
    float fm = gfx_rdp.fog_multiplier, fo = gfx_rdp.fog_offset;
    // With depth mapped to [0, 1] the fog factor is taken over the same range.
    if (gfx_nearclip_enabled()) gfx_soft_set_fog_params(gfx_switch(GFX_SW_FOGZ) != 0, 2.0f * fm, fo - fm);
    else gfx_soft_set_fog_params(gfx_switch(GFX_SW_FOGZ) != 0, fm, fo);
    // The rasteriser sees the per-triangle bytes only during this call; the pointer is taken back
    // so that no later draw reads flags of a batch already emptied.
    gfx_soft_blend_twice_bytes = B.flag;
    r->draw_triangles(B.vertex, B.bytes, B.triangles);
    gfx_soft_blend_twice_bytes = nullptr;
    B.triangles = B.vertices = B.bytes = 0;
}

// The flush comes first, so that pending triangles still go to the old layer. Viewport, scissor
// and draw state then count as unsent for the new one.
void gfx_select_layer(s32 layer) {
    gfx_flush_triangles();
    gfx_soft_set_scene_phase(layer);
    gfx_backend.layer = layer;
    gfx_view.changed = 1;
    gfx_backend.viewport_known = gfx_backend.scissor_known = 0;
    gfx_rdp.draw_state_valid = 0;
}

// Pending triangles are discarded, not drawn, so the last batch of a task must be flushed before
// the next task starts.
void gfx_triangles_frame_reset() {
    gfx_backend.layer = 1;
    gfx_backend.viewport_known = gfx_backend.scissor_known = 0;
    gfx_backend.perspective_drawn = 0;
    gfx_view.changed = 1;
    gfx_rdp.draw_state_valid = 0;
    gfx_batch.triangles = gfx_batch.vertices = gfx_batch.bytes = 0;
}

// The projected vertex of the batch.
static void gfx_project(BatchVertex* o, const GfxVertex* v) {
    // The viewport is x, y, width, height. With {10, 20, 200, 100} and clip x 1, y 1, w 2, the
    // vertex lands at x = 10 + 0.75 * 200 = 160 and y = 20 + 0.25 * 100 = 45; y is subtracted
    // because rows count downwards.
    const s16* vp = gfx_view.viewport;
    float w = v->clip[3];
    // A w too near 0 gives inv 0, which puts the vertex at the viewport's centre instead of at
    // infinity. A negative w keeps its sign for x and y, but q below becomes 0.
    float inv = (w > GFX_W_EPSILON || w < -GFX_W_EPSILON) ? 1.0f / w : 0.0f;
    o->x = vp[0] + (0.5f + v->clip[0] * inv * 0.5f) * vp[2];
    o->y = vp[1] + (0.5f - v->clip[1] * inv * 0.5f) * vp[3];
    float z = v->clip[2] * inv;
    o->z = gfx_nearclip_enabled() ? z * 0.5f + 0.5f : z;
    o->q = inv > 0.0f ? inv : 0.0f;
}

static void gfx_vertex_colour(u8 out[4], const GfxVertex* v, u32 cc, u8 lod) {
    const GfxDrawState& D = gfx_draw;
    // Colours are handled as four bytes from r on, so r, g, b and a must stay adjacent and in this
    // order in the vertex.
    const u8* c = &v->r;
    switch (D.vertex_colour_kind) {
    case 0:
        memcpy(out, c, 4);
        if (D.force_alpha) out[3] = 255;
        break;
    case 1: memcpy(out, D.constant, 4); break;
    default: {
        s32 mode = gfx_switch(GFX_SW_VCPROG);
        if (mode == 0) gfx_eval_combiner(cc, c, lod, out);
        else if (mode == 1) gfx_vertex_colors_neon(c, lod, out);
        else gfx_vertex_colors_checked(cc, c, lod, out);
    }
    }
    // Fog is applied either per pixel, with the vertex alpha passed on if needed, or mixed in here
    // per vertex. The factor is the vertex's own alpha, since out[3] may already hold a combiner
    // result.
    if (D.pixel_fog) {
        if (D.fog_alpha_from_vertex) out[3] = v->a;
    } else if (D.blend_fog) {
        u32 a = v->a;
        // Colour 200, fog 100 and alpha 51 give (200 * 204 + 100 * 51) / 255 = 180. Alpha itself
        // is not mixed.
        for (int i = 0; i < 3; i++) out[i] = (u8)((out[i] * (255 - a) + gfx_rdp.fog[i] * a) / 255);
    }
}

// Whole periods taken off s or t so the coordinates stay near 0.
static float gfx_rebase_shift(float low, float period, bool clamps) {
    // A clamped coordinate does not repeat, so moving it would change the picture. Otherwise low
    // 5.3 with period 2 gives a shift of 4 and leaves 1.3.
    if (clamps || period >= 1e8f) return 0.0f;
    if (period == 1.0f) return floorf(low);
    return floorf(low / period) * period;
}

static void gfx_rebase_coordinates(BatchVertex* b) {
    const GfxDrawState& D = gfx_draw;
    const GfxTileDescriptor& tile = gfx_tiles.tile[0];
    // A mirrored texture repeats only after two periods; a shift by one would flip it. With period
    // 1 and lowest s 3.25 the shift is 2, not 3. A set bit in D.mirror keeps the single period.
    float ps = ((tile.eff_cms & GFX_CM_MIRROR) && !(D.mirror & 1) ? 2.0f : 1.0f) * D.s_period;
    float pt = ((tile.eff_cmt & GFX_CM_MIRROR) && !(D.mirror & 2) ? 2.0f : 1.0f) * D.t_period;
    float ls = fminf(b[0].s, fminf(b[1].s, b[2].s)), lt = fminf(b[0].t, fminf(b[1].t, b[2].t));
    float ds = gfx_rebase_shift(ls, ps, tile.eff_cms & GFX_CM_CLAMP);
    float dt = gfx_rebase_shift(lt, pt, tile.eff_cmt & GFX_CM_CLAMP);
    // All three vertices move by the same amount, which keeps the differences across the triangle.
    for (int i = 0; i < 3; i++) {
        b[i].s -= ds;
        b[i].t -= dt;
    }
}

void gfx_emit_triangle(const GfxVertex* v0, const GfxVertex* v1, const GfxVertex* v2, u32 cc, u8 lod, s32 depth) {
    GfxBatch& B = gfx_batch;
    const GfxDrawState& D = gfx_draw;
    const GfxVertex* v[3] = {v0, v1, v2};
    // Only a non-zero depth allows splitting; gfx_draw_triangle passes 0. Depth is no limit: each
    // split halves the spans, so 40 goes to 20 and then 10, where it stops with 16 triangles.
    if (depth != 0 && D.textured) {
        float s_lo = fminf(v0->s, fminf(v1->s, v2->s)), s_hi = fmaxf(v0->s, fmaxf(v1->s, v2->s));
        float t_lo = fminf(v0->t, fminf(v1->t, v2->t)), t_hi = fmaxf(v0->t, fmaxf(v1->t, v2->t));
        if ((s_hi - s_lo) * D.s_scale > 16.0f || (t_hi - t_lo) * D.t_scale > 16.0f) {
            GfxVertex q01, q12, q20;
            gfx_lerp_vertex(&q01, v0, v1, 0.5f);
            gfx_lerp_vertex(&q12, v1, v2, 0.5f);
            gfx_lerp_vertex(&q20, v2, v0, 0.5f);
            // Three corner triangles and the middle one, each in the winding of the original. The
            // midpoints may live on the stack because emission copies what it needs into the
            // batch.
            gfx_emit_triangle(v0, &q01, &q20, cc, lod, depth + 1);
            gfx_emit_triangle(&q01, v1, &q12, cc, lod, depth + 1);
            gfx_emit_triangle(&q20, &q12, v2, cc, lod, depth + 1);
            gfx_emit_triangle(&q01, &q12, &q20, cc, lod, depth + 1);
            return;
        }
    }
    // Tested after the split, so each piece makes room for itself before it writes.
    if (B.triangles >= GFX_BATCH_TRIANGLES) gfx_flush_triangles();
    BatchVertex* b = &B.vertex[B.vertices];
    for (int i = 0; i < 3; i++) {
        gfx_project(&b[i], v[i]);
        b[i].s = D.textured ? D.s_offset + v[i]->s * D.s_scale : 0.0f;
        b[i].t = D.textured ? D.t_offset + v[i]->t * D.t_scale : 0.0f;
        gfx_vertex_colour(&b[i].r, v[i], cc, lod);
    }
    if (D.textured) gfx_rebase_coordinates(b);
    // Kept per triangle, so triangles with different values can share a batch.
    B.flag[B.triangles] = gfx_rdp.blend_twice;
    // The three counters move together: vertices is always three times triangles, and the write
    // position above relies on it.
    B.triangles++;
    B.vertices += 3;
    B.bytes += 3 * sizeof(BatchVertex);
    gfx_triangle_counts.emitted++;
}

// ---------------------------------------------------------------------------
// Triangles into an 8-bit picture in RAM (the shadow pictures): filled in
// software with the fog colour's red byte.

static void gfx_ram8_triangle(u32 i0, u32 i1, u32 i2) {
    gfx_triangle_counts.ram8++;
    gfx_frame.task_shadow_triangles++;
    const GfxVertex* v[3] = {&gfx_geo.vertex[i0], &gfx_geo.vertex[i1], &gfx_geo.vertex[i2]};
    // Nothing is clipped on this path: one vertex with w at or below 0, or NaN, drops the whole
    // triangle before the division.
    for (const GfxVertex* p : v)
        if (!(p->clip[3] > 0.0f)) return;
    const s16* vr = gfx_rdp.viewport_raw;  // scale x, y, z, pad, translation x, y, z, pad
    float x[3], y[3];
    for (int i = 0; i < 3; i++) {
        // Scale and translation are in quarter pixels: translation 256, scale 256 and x / w 0.5
        // give 64 + 32 = 96.
        x[i] = vr[4] / 4.0f + v[i]->clip[0] / v[i]->clip[3] * vr[0] / 4.0f;
        y[i] = vr[5] / 4.0f - v[i]->clip[1] / v[i]->clip[3] * vr[1] / 4.0f;
    }
    // Twice the signed area. Its sign turns the edge tests below, so both windings fill; there is
    // no culling here.
    float area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0.0f) return;
    float sign = area > 0.0f ? 1.0f : -1.0f;
    // Saturating conversions: a vertex far off (w near 0) or NaN gives a
    // defined bound, which the scissor then holds.
    s32 x0 = gfx_soft_floor(fminf(x[0], fminf(x[1], x[2]))), x1 = gfx_soft_ceil_to_int(fmaxf(x[0], fmaxf(x[1], x[2])));
    s32 y0 = gfx_soft_floor(fminf(y[0], fminf(y[1], y[2]))), y1 = gfx_soft_ceil_to_int(fmaxf(y[0], fmaxf(y[1], y[2])));
    const u32* sc = gfx_rdp.scissor_raw;
    s32 width = (s32)gfx_rdp.cimg_width;
    // The box is held to the scissor, whose right and bottom are exclusive: 256 quarter pixels
    // make 63 the last column.
    if (x0 < (s32)(sc[0] / 4)) x0 = (s32)(sc[0] / 4);
    if (y0 < (s32)(sc[1] / 4)) y0 = (s32)(sc[1] / 4);
    if (x1 > (s32)(sc[2] / 4) - 1) x1 = (s32)(sc[2] / 4) - 1;
    if (y1 > (s32)(sc[3] / 4) - 1) y1 = (s32)(sc[3] / 4) - 1;
    if (x1 > width - 1) x1 = width - 1;
    if (x0 < 0 || y0 < 0 || x0 > x1 || y0 > y1) return;
    // Computed in 64 bits so that a large row cannot wrap round to a valid address. One check
    // covers the span from first to last pixel, including the bytes between rows that stay
    // unwritten.
    u64 first = (u64)gfx_rdp.cimg_address + (u64)y0 * width + x0;
    u64 last = (u64)gfx_rdp.cimg_address + (u64)y1 * width + x1;
    if (first < 0x80000000u || last >= 0x80800000u || !gfx_range_writable((u32)first, (u32)(last - first + 1), "8-bit picture"))
        return;
    u8 value = gfx_rdp.fog[0];
    for (s32 py = y0; py <= y1; py++) {
        u8* row = port_ram_ptr(gfx_rdp.cimg_address + (u32)py * (u32)width);
        float cy = py + 0.5f;
        for (s32 px = x0; px <= x1; px++) {
            float cx = px + 0.5f;
            bool inside = true;
            for (int e = 0; e < 3 && inside; e++) {
                int n = (e + 1) % 3;
                float edge = (x[n] - x[e]) * (cy - y[e]) - (y[n] - y[e]) * (cx - x[e]);
                // A pixel centre exactly on an edge counts as inside, so two triangles sharing an
                // edge leave no gap.
                inside = edge * sign >= 0.0f;
            }
            if (inside) row[px] = value;
        }
    }
}

// ---------------------------------------------------------------------------
// Culling and the trace

// The screen-space cross product scaled by positive factors (all w > 0).
static float gfx_cull_area(const GfxVertex* a, const GfxVertex* b, const GfxVertex* c) {
    // Equals w0 * w1 * w1 * w2 times the cross product of the projected points, without dividing.
    // For (0,0), (1,0), (0,1) with w 1 it gives -1: counter-clockwise with y up is negative.
    float x0 = a->clip[0], y0 = a->clip[1], w0 = a->clip[3];
    float x1 = b->clip[0], y1 = b->clip[1], w1 = b->clip[3];
    float x2 = c->clip[0], y2 = c->clip[1], w2 = c->clip[3];
    return (w1 * x0 - w0 * x1) * (w1 * y2 - y1 * w2) - (w1 * x2 - x1 * w2) * (w1 * y0 - w0 * y1);
}

static bool gfx_culled(float area) {
    // With one cull bit set a zero area is culled as well, whichever bit it is; with none set even
    // that passes.
    u32 mode = gfx_rdp.geometry_mode & (G_CULL_FRONT | G_CULL_BACK);
    if (mode == (G_CULL_FRONT | G_CULL_BACK)) return true;
    if (mode == G_CULL_BACK) return area >= 0.0f;
    if (mode == G_CULL_FRONT) return area <= 0.0f;
    return false;
}

// What clipping made of the texture coordinates and colours, beside the
// three vertices it started from.
static void gfx_trace_clipped(const GfxVertex* const* list, u32 n, const GfxVertex* const* src) {
    float sl = 1e30f, sh = -1e30f, tl = 1e30f, th = -1e30f;
    s32 rl = 255, rh = 0, al = 255, ah = 0;
    for (u32 i = 0; i < n; i++) {
        const GfxVertex* v = list[i];
        sl = fminf(sl, v->s), sh = fmaxf(sh, v->s), tl = fminf(tl, v->t), th = fmaxf(th, v->t);
        rl = v->r < rl ? v->r : rl, rh = v->r > rh ? v->r : rh;
        al = v->a < al ? v->a : al, ah = v->a > ah ? v->a : ah;
    }
    gfx_log("  clipped uv out [%.0f,%.0f]x[%.0f,%.0f] src uv (%.0f,%.0f)/(%.0f,%.0f)/(%.0f,%.0f) col r[%d,%d] a[%d,%d] "
            "src r %d/%d/%d a %d/%d/%d\n",
            sl, sh, tl, th, src[0]->s, src[0]->t, src[1]->s, src[1]->t, src[2]->s, src[2]->t, rl, rh, al, ah,
            src[0]->r, src[1]->r, src[2]->r, src[0]->a, src[1]->a, src[2]->a);
}

static void gfx_trace_triangles(const GfxVertex* const* list, u32 n, const GfxVertex* const* src, u32 cc,
                                bool clipped) {
    if (clipped) gfx_trace_clipped(list, n, src);
    float xl = 1e30f, xh = -1e30f, yl = 1e30f, yh = -1e30f, zl = 1e30f, zh = -1e30f, wl = 1e30f, wh = -1e30f;
    for (u32 i = 0; i < n; i++) {
        BatchVertex b;
        gfx_project(&b, list[i]);
        xl = fminf(xl, b.x), xh = fmaxf(xh, b.x), yl = fminf(yl, b.y), yh = fmaxf(yh, b.y);
        zl = fminf(zl, b.z), zh = fmaxf(zh, b.z), wl = fminf(wl, list[i]->clip[3]), wh = fmaxf(wh, list[i]->clip[3]);
    }
    // How far the stored clip coordinates are from the view position times
    // the projection: large values point at a stale or foreign matrix.
    float dev = 0.0f;
    // Uses the three source vertices, not the clipped list.
    for (int k = 0; k < 3; k++) {
        const GfxVertex* v = src[k];
        for (int j = 0; j < 4; j++) {
            const GfxMatrix& p = gfx_geo.projection;
            float c = p.m[3][j] + v->view[0] * p.m[0][j] + v->view[1] * p.m[1][j] + v->view[2] * p.m[2][j];
            dev = fmaxf(dev, fabsf(c - v->clip[j]));
        }
    }
    s32 tex = gfx_texcache.bound[0] != nullptr ? (s32)gfx_texcache.bound[0]->texture_id : -1;
    gfx_log("  bbox n=%d x[%.2f,%.2f] y[%.2f,%.2f] z[%.3f,%.3f] w[%.1f,%.1f] cc %08X tex %d src w %.1f/%.1f/%.1f rej "
            "%02X/%02X/%02X view z %.1f/%.1f/%.1f ge-dev %.3f\n",
            (int)n, xl, xh, yl, yh, zl, zh, wl, wh, cc, tex, src[0]->clip[3], src[1]->clip[3], src[2]->clip[3],
            src[0]->clip_codes >> 8 & 0xFF, src[1]->clip_codes >> 8 & 0xFF, src[2]->clip_codes >> 8 & 0xFF,
            src[0]->view[2], src[1]->view[2], src[2]->view[2], dev);
}

// ---------------------------------------------------------------------------
// One triangle

void gfx_draw_triangle(u32 i0, u32 i1, u32 i2) {
    s32 kind = gfx_rdp.cimg_kind;
    if (kind == GFX_CIMG_DEPTH || kind == GFX_CIMG_RAM) return;
    if (kind == GFX_CIMG_RAM8) {
        if (i0 < GFX_VERTICES && i1 < GFX_VERTICES && i2 < GFX_VERTICES) gfx_ram8_triangle(i0, i1, i2);
        return;
    }
    // Tile base and counters.
    if (gfx_rdp.texture_tile != gfx_tiles.base) gfx_rebase_tiles(gfx_rdp.texture_tile);
    // Counting and the drawn notes come before the rejections below, so a triangle that shows
    // nothing still has these effects.
    gfx_frame.task_triangles++;
    if ((gfx_rdp.othermode_l & GFX_OM_L_Z_UPDATE) && (gfx_rdp.geometry_mode & G_ZBUFFER)) gfx_note_depth_drawn();
    gfx_note_picture_drawn();
    if (i0 >= GFX_VERTICES || i1 >= GFX_VERTICES || i2 >= GFX_VERTICES) return;
    const GfxVertex* v[3] = {&gfx_geo.vertex[i0], &gfx_geo.vertex[i1], &gfx_geo.vertex[i2]};
    u32 all = v[0]->clip_codes & v[1]->clip_codes & v[2]->clip_codes;
    if (all & ~GFX_CLIP_KEEP) return;

    // The layer.
    bool perspective = gfx_geo.perspective != 0;
    s32 layer;
    // Perspective triangles go to layer 1. Others go to layer 0 once a perspective triangle has
    // come in this task; before that gfx_scene_default_next decides.
    if (perspective) {
        layer = 1;
        if (!gfx_backend.perspective_drawn) {
            gfx_backend.perspective_drawn = 1;
            gfx_soft_mark_perspective_drawn();
        }
    } else {
        layer = gfx_backend.perspective_drawn ? 0 : gfx_scene_default_next != 0;
    }
    // Has to precede the draw state set-up below, because it invalidates that state. A triangle
    // outside one side is rejected only afterwards, so it still switches the layer.
    if (layer != gfx_backend.layer) gfx_select_layer(layer);
    if (all & GFX_CLIP_SIDES) return;

    // Points at the vertex buffer until clipping replaces the entries with pointers into
    // gfx_clip_output, which must be emitted before the next clip overwrites them.
    const GfxVertex* list[3 * GFX_CLIP_TRIANGLES] = {v[0], v[1], v[2]};
    u32 n = 3;
    bool clipped = false;
    if (perspective) {
        float far = gfx_geo.far_cull;
        if (v[0]->clip[3] > far && v[1]->clip[3] > far && v[2]->clip[3] > far) return;
        bool culling = (gfx_rdp.geometry_mode & (G_CULL_FRONT | G_CULL_BACK)) != 0;
        // The sign of the area can be trusted only when every w is positive; otherwise culling
        // waits until after the clip.
        bool decided = v[0]->clip[3] > 0.0f && v[1]->clip[3] > 0.0f && v[2]->clip[3] > 0.0f;
        if (culling && decided && gfx_culled(gfx_cull_area(v[0], v[1], v[2]))) return;
        u32 any = v[0]->clip_codes | v[1]->clip_codes | v[2]->clip_codes;
        bool clip;
        if (gfx_nearclip_enabled()) {
            clip = (any & (gfx_switch(GFX_SW_CLIPEDGES) == 2 ? GFX_CLIP_GUARDED : GFX_CLIP_NEAR_FAR)) != 0;
        } else {
            float wmin = fminf(v[0]->clip[3], fminf(v[1]->clip[3], v[2]->clip[3]));
            bool z_beyond = v[0]->clip[2] > v[0]->clip[3] || v[1]->clip[2] > v[1]->clip[3] ||
                            v[2]->clip[2] > v[2]->clip[3];
            clip = wmin < gfx_near_epsilon() || (wmin < 24.0f && z_beyond);
        }
        if (clip) {
            clipped = true;
            gfx_clip_triangle(list, &n, v[0], v[1], v[2]);
            gfx_triangle_counts.clipped++;
            if (n < 3) return;
            if (culling && !decided) {
                // The first clipped triangle decides for all. The area carries the factor w0 * w2,
                // so its sign is turned when those two differ in sign.
                float area = gfx_cull_area(list[0], list[1], list[2]);
                if (list[0]->clip[3] * list[2]->clip[3] < 0.0f) area = -area;
                if (gfx_culled(area)) return;
            }
        }
    }

    // A viewport or scissor of its own bounds what the rasteriser draws
    // without changing the rest of the draw state.
    if (!gfx_rdp.draw_state_valid) gfx_draw_state_setup();
    else if (gfx_view.changed) gfx_draw_state_view();
    u8 lod = 0;
    if (gfx_draw.uses_lod) {
        // One value for the whole triangle, from the first source vertex: 0 up to depth 3000, 255
        // from 6000, and 127 at 4500.
        float f = (v[0]->view_depth - 3000.0f) / 3000.0f;
        lod = (u8)(s32)(fminf(fmaxf(f, 0.0f), 1.0f) * 255.0f);
    }
    for (u32 k = 0; k + 3 <= n; k += 3) gfx_emit_triangle(list[k], list[k + 1], list[k + 2], gfx_draw.cc, lod, 0);
    if (gfx_log_on()) gfx_trace_triangles(list, n, v, gfx_draw.cc, clipped);
}
