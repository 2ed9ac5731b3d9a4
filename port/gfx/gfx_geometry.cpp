// Matrices, lights and vertex loading.
//
// Matrices are row-major with row vectors (p' = p x M); the combined matrix is
// top modelview x projection and is recomputed whenever either changes.
// A vertex load copies the game's 16-byte vertices, then transforms them: the
// position by the combined matrix (clip space) and by the top modelview (view
// space), lighting, texture generation, the G_TEXTURE scale, fog and the clip
// codes. The NEON form and the scalar form compute every position component
// in the same order, ((m3 + x m0) + y m1) + z m2 with a rounding after each
// step (no fused multiply-add on either side), so they agree bit for bit; the
// rest of the per-vertex work is one shared routine.
#include "gfx/gfx_geometry.h"

#include <cmath>
#include <cstring>

#include "gfx/gfx_frame.h"
#include "gfx/gfx_interp.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_triangles.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_worker.h"
#include "port_ram.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

GfxGeometry gfx_geo;

void gfx_geometry_task_reset() {
    gfx_geo.stack.depth = 1;
    gfx_geo.light_count = 0;
    gfx_geo.normals = 0;
    gfx_geo.lights_dirty = 1;
}

// ---------------------------------------------------------------------------
// Matrices

void gfx_matrix_identity(GfxMatrix* m) {
    memset(m, 0, sizeof *m);
    for (int i = 0; i < 4; i++) m->m[i][i] = 1.0f;
}

void gfx_matrix_multiply(GfxMatrix* out, const GfxMatrix* a, const GfxMatrix* b) {
    GfxMatrix t;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            t.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = t;
}

void gfx_matrix_from_fixed(GfxMatrix* out, const u32* src) {
    for (int i = 0; i < 16; i++) {
        u32 shift = (i & 1) ? 0 : 16;  // the first element of a word is in its upper half
        u32 whole = (src[i / 2] >> shift) & 0xFFFF;
        u32 frac = (src[8 + i / 2] >> shift) & 0xFFFF;
        out->m[i / 4][i % 4] = (float)(s32)(whole << 16 | frac) / 65536.0f;
    }
}

static GfxMatrix* gfx_top() { return &gfx_geo.stack.entry[gfx_geo.stack.depth - 1]; }

static void gfx_update_combined() { gfx_matrix_multiply(&gfx_geo.combined, gfx_top(), &gfx_geo.projection); }

// A projection whose fourth column is not empty divides by w.
static void gfx_update_perspective() {
    const GfxMatrix& p = gfx_geo.projection;
    float len2 = p.m[0][3] * p.m[0][3] + p.m[1][3] * p.m[1][3] + p.m[2][3] * p.m[2][3];
    gfx_geo.perspective = len2 > 0.01f;
}

void gfx_load_matrix(u32 params, u32 address) {
    gfx_flush_triangles();
    if (address == 0 || !gfx_range_readable(address, 64, "G_MTX")) return;
    GfxMatrix m;
    gfx_matrix_from_fixed(&m, (const u32*)port_ram_ptr(address));
    if (params & G_MTX_PROJECTION) {
        if (params & G_MTX_LOAD) gfx_geo.projection = m;
        else gfx_matrix_multiply(&gfx_geo.projection, &m, &gfx_geo.projection);
        gfx_update_perspective();
        gfx_flush_triangles();
        gfx_update_combined();
        return;
    }
    GfxMatrixStack& s = gfx_geo.stack;
    // A push onto a full stack is skipped: the top is overwritten.
    if (!(params & G_MTX_NOPUSH) && s.depth < GFX_STACK_DEPTH) {
        s.entry[s.depth] = s.entry[s.depth - 1];
        s.depth++;
    }
    if (params & G_MTX_LOAD) *gfx_top() = m;
    else gfx_matrix_multiply(gfx_top(), &m, gfx_top());
    gfx_geo.lights_dirty = 1;
    gfx_update_combined();
}

void gfx_pop_matrix(u32 count) {
    gfx_log("  popmtx %u stack %d\n", count, gfx_geo.stack.depth);
    for (u32 i = 0; i < count && gfx_geo.stack.depth >= 2; i++) gfx_geo.stack.depth--;
    gfx_update_combined();
    gfx_geo.lights_dirty = 1;
}

// ---------------------------------------------------------------------------
// Lights

static void gfx_normalise_bytes(const u8* b, float out[3]) {
    float x = (float)(s8)b[0], y = (float)(s8)b[1], z = (float)(s8)b[2];
    float len = sqrtf(x * x + y * y + z * z);
    if (len > 0.0f) {
        out[0] = x / len;
        out[1] = y / len;
        out[2] = z / len;
    } else {
        out[0] = out[1] = out[2] = 0.0f;
    }
}

enum : u32 { GFX_LIGHT_RECORD = 48, GFX_LIGHT_READ = 38, GFX_LOOKAT_READ = 11 };

void gfx_load_light(u32 offset, u32 address) {
    u32 slot = offset / GFX_LIGHT_RECORD;
    if (offset < 2 * GFX_LIGHT_RECORD) {
        if (!gfx_range_readable(address, GFX_LOOKAT_READ, "G_MOVEMEM look-at")) return;
        gfx_normalise_bytes(port_ram_ptr(address) + 8, gfx_geo.lookat[slot]);
        gfx_geo.lights_dirty = 1;
        return;
    }
    slot -= 2;
    if (slot > 12 || !gfx_range_readable(address, GFX_LIGHT_READ, "G_MOVEMEM light")) return;
    const u8* b = port_ram_ptr(address);
    GfxLight& l = gfx_geo.light[slot];
    for (int i = 0; i < 3; i++) {
        l.colour[i] = (float)b[i] / 255.0f;
        l.pos[i] = *(const s16*)(b + 32 + 2 * i);
    }
    gfx_normalise_bytes(b + 8, l.dir);
    l.factor = (float)b[12] / 16.0f;
    gfx_geo.lights_dirty = 1;
}

void gfx_set_light_count(u32 count) {
    gfx_geo.light_count = (s32)(count > GFX_LIGHTS_USED ? GFX_LIGHTS_USED : count);
    gfx_geo.lights_dirty = 1;
}

void gfx_set_coefficients(u32 offset, u32 value) {
    if (offset & 8) return;
    u32 k = offset >> 1 & 3;
    float* c = gfx_geo.coeff;
    float hi = (float)(s16)(value >> 16), lo = (float)(s16)value;
    switch (offset >> 4 & 3) {
    case 0:
        c[k] = hi;
        c[k + 1] = lo;
        break;
    case 1:
        c[k + 4] = (float)(value >> 16) / 65536.0f;
        c[k + 5] = (float)(value & 0xFFFF) / 65536.0f;
        c[k + 12] = c[k] + c[k + 4];
        if (k + 13 < 16) c[k + 13] = c[k + 1] + c[k + 5];
        break;
    case 2:
        c[k + 8] = hi;
        c[k + 9] = lo;
        break;
    default: break;
    }
}

// Thresholds of the direction normalisation: with ZUL_NORMFIX a length
// squared of 1e-30 still divides (the old 1e-5 left short but valid normals
// unnormalised and dark), and a look-at vector shorter than the floor is
// scaled by 1 / floor so that a degenerate camera basis cannot blow up.
void gfx_transform_normal(const float in[3], float out[3], bool lookat) {
    const GfxMatrix& m = *gfx_top();
    float v[3];
    for (int i = 0; i < 3; i++) v[i] = m.m[i][0] * in[0] + m.m[i][1] * in[1] + m.m[i][2] * in[2];
    float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    bool fix = gfx_switch(GFX_SW_NORMFIX) != 0;
    float threshold = fix ? 1e-30f : 1e-5f;
    if (len2 > threshold) {
        float len = sqrtf(len2);
        float floor = gfx_switch_float(GFX_SWF_NORMFLOOR);
        float scale = fix && lookat && len < floor ? 1.0f / floor : 1.0f / len;
        for (int i = 0; i < 3; i++) v[i] *= scale;
    }
    for (int i = 0; i < 3; i++) out[i] = v[i];
}

// The look-at pair used with ZUL_LOOKAT "0": directions (0, 127, 0) and (127, 0, 0).
static const float gfx_builtin_lookat[2][3] = {{0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};

static void gfx_prepare_lights() {
    GfxLightSet& s = gfx_geo.set;
    s32 n = gfx_geo.light_count;
    s.count = n;
    for (int c = 0; c < 3; c++) s.ambient[c] = gfx_geo.light[n].colour[c];
    for (s32 i = 0; i < n; i++) {
        const GfxLight& l = gfx_geo.light[i];
        for (int c = 0; c < 3; c++) {
            s.colour[i][c] = l.colour[c];
            s.pos[i][c] = (float)l.pos[c];
        }
        s.factor[i] = l.factor;
        gfx_transform_normal(l.dir, s.dir[i], false);
    }
    for (int k = 0; k < 2; k++) {
        const float* src = gfx_lookat_enabled() ? gfx_geo.lookat[k] : gfx_builtin_lookat[k];
        if (src[0] == 0.0f && src[1] == 0.0f && src[2] == 0.0f) {
            s.lookat[k][0] = s.lookat[k][1] = s.lookat[k][2] = 0.0f;
            continue;
        }
        gfx_transform_normal(src, s.lookat[k], true);
    }
    gfx_geo.lights_dirty = 0;
}

float gfx_near_epsilon() {
    return gfx_soft_nearw_enabled() && gfx_non_enabled() ? 1.0f / 64.0f : 2.0f;
}

// ---------------------------------------------------------------------------
// The per-vertex work after the position transform

// Sign-magnitude bits mapped to two's complement, so that integer order is
// float order for finite values.
static inline s32 gfx_float_order(float f) {
    s32 i;
    memcpy(&i, &f, 4);
    return i < 0 ? (s32)(0x80000000u - (u32)i) : i;
}

static inline bool gfx_less(float a, float b, bool bits) {
    return bits ? gfx_float_order(a) < gfx_float_order(b) : a < b;
}

u32 gfx_clip_codes(const float c[4], const GfxTransformParams* p) {
    float x = c[0], y = c[1], z = c[2], w = c[3];
    bool b = p->bit_flags;
    u32 codes = 0;
    if (p->nearclip ? gfx_less(w, z, b) : gfx_less(2.0f * w, z, b)) codes |= GFX_CLIP_FAR;
    if (p->non ? gfx_less(w, p->near_epsilon, b) : gfx_less(z, -w, b)) codes |= GFX_CLIP_NEAR;
    if (gfx_less(3.0f * w, y, b)) codes |= GFX_CLIP_Y_ABOVE_3W;
    if (gfx_less(y, -3.0f * w, b)) codes |= GFX_CLIP_Y_BELOW_3W;
    if (gfx_less(3.0f * w, x, b)) codes |= GFX_CLIP_X_ABOVE_3W;
    if (gfx_less(x, -3.0f * w, b)) codes |= GFX_CLIP_X_BELOW_3W;
    if (gfx_less(x, -w, b)) codes |= GFX_CLIP_X_LEFT;
    if (gfx_less(w, x, b)) codes |= GFX_CLIP_X_RIGHT;
    if (gfx_less(y, -w, b)) codes |= GFX_CLIP_Y_BOTTOM;
    if (gfx_less(w, y, b)) codes |= GFX_CLIP_Y_TOP;
    float rw = p->clip_ratio * w;
    if (gfx_less(rw, x, b) || gfx_less(x, -rw, b) || gfx_less(rw, y, b) || gfx_less(y, -rw, b))
        codes |= GFX_CLIP_RATIO;
    return codes;
}

static inline float gfx_clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The fast lighting: the vertex's own colour scaled by ambient, the
// directional light of the game's microcode and its positional lights.
static void gfx_light_fast(const GfxTransformParams* p, const float n[3], const float view[3], u8* c) {
    const GfxLightSet& s = *p->lights;
    float sum[3] = {s.ambient[0], s.ambient[1], s.ambient[2]};
    if (p->ucode_load && s.count > 0) {
        const float* d = s.dir[s.count - 1];
        float k = gfx_clamp(n[0] * d[0] + n[1] * d[1] + n[2] * d[2], 0.0f, 1.0f);
        for (int i = 0; i < 3; i++) sum[i] += s.colour[s.count - 1][i] * k;
    }
    if (p->point_lights) {
        // Placed for lighting: view position offset by coefficients 8-10 and
        // scaled by 12-14 of the game's block.
        float lp[3];
        for (int i = 0; i < 3; i++) lp[i] = (view[i] + p->coeff[8 + i]) * p->coeff[12 + i];
        for (s32 l = 0; l + 1 < s.count; l++) {
            float dx = s.pos[l][0] - lp[0], dy = s.pos[l][1] - lp[1], dz = s.pos[l][2] - lp[2];
            float q = dx * dx + dy * dy + dz * dz;
            float f = s.factor[l];
            float k = q <= 0.0f ? 1.0f : f / q;
            if (k <= 0.0f) continue;
            if (k > 1.0f) k = 1.0f;
            for (int i = 0; i < 3; i++) sum[i] += s.colour[l][i] * k;
        }
    }
    for (int i = 0; i < 3; i++) c[i] = (u8)(c[i] * (sum[i] < 1.0f ? sum[i] : 1.0f));
}

// The classic N64 lighting: ambient plus every directional light by the
// normal's cosine, the colour bytes read as the normal.
static void gfx_light_classic(const GfxTransformParams* p, u8* c) {
    const GfxLightSet& s = *p->lights;
    float n[3] = {(float)(s8)c[0], (float)(s8)c[1], (float)(s8)c[2]};
    float sum[3] = {s.ambient[0], s.ambient[1], s.ambient[2]};
    for (s32 l = 0; l < s.count; l++) {
        float k = (n[0] * s.dir[l][0] + n[1] * s.dir[l][1] + n[2] * s.dir[l][2]) / 127.0f;
        if (k <= 0.0f) continue;
        for (int i = 0; i < 3; i++) sum[i] += s.colour[l][i] * k;
    }
    for (int i = 0; i < 3; i++) {
        float v = sum[i] * 255.0f;
        c[i] = (u8)(v >= 255.0f ? 255.0f : v);
    }
}

// Texture generation from the normal and the look-at pair.
static void gfx_texgen(const GfxTransformParams* p, const float n[3], s32* s, s32* t) {
    const GfxLightSet& l = *p->lights;
    float d[2];
    for (int k = 0; k < 2; k++)
        d[k] = gfx_clamp(n[0] * l.lookat[k][0] + n[1] * l.lookat[k][1] + n[2] * l.lookat[k][2], -1.0f, 1.0f);
    float g[2];
    for (int k = 0; k < 2; k++) {
        if (p->texgen_linear) g[k] = acosf(p->texgen_sign ? -d[k] : d[k]) * (1024.0f / (float)M_PI) * 32.0f;
        else g[k] = (d[k] + 1.0f) * 512.0f * 32.0f;
        g[k] = gfx_clamp(g[k], -32768.0f, 32767.0f);
    }
    *s = (s32)g[0];
    *t = (s32)g[1];
}

static void gfx_vertex_finish(const GfxTransformParams* p, s32 i, const float clip[4], const float view[3]) {
    const GfxInputVertex& in = p->in[i];
    GfxVertex& v = p->out[i];
    for (int k = 0; k < 3; k++) v.view[k] = view[k];
    v.view_depth = -view[2];
    v.clip[0] = clip[0] * p->aspect_x;
    v.clip[1] = clip[1];
    v.clip[2] = clip[2];
    v.clip[3] = clip[3];
    u8 c[4] = {in.c[0], in.c[1], in.c[2], in.c[3]};
    s32 s = in.s, t = in.t;

    if (p->lighting) {
        // The normal: from the normals array and the flag's low byte when one
        // is set (the colour bytes stay the colour), else none.
        float n[3] = {0.0f, 0.0f, 0.0f};
        if (p->normals != nullptr) {
            const s8* nb = p->normals + 2 * (p->first + (u32)i);
            n[0] = nb[0] / 127.0f;
            n[1] = nb[1] / 127.0f;
            n[2] = (s8)(in.flag & 0xFF) / 127.0f;
        }
        if (p->texgen) {
            float tn[3] = {n[0], n[1], n[2]};
            if (p->normals == nullptr)
                for (int k = 0; k < 3; k++) tn[k] = (s8)in.c[k] / 127.0f;
            gfx_texgen(p, tn, &s, &t);
        }
        if (!(in.flag & 0x8000)) {
            if (p->fast_light) gfx_light_fast(p, n, view, c);
            else gfx_light_classic(p, c);
        }
    }
    v.s = (float)((s64)s * p->scale_s >> 16);
    v.t = (float)((s64)t * p->scale_t >> 16);
    if (p->fog) {
        float w = v.clip[3];
        float inv = w >= 0.001f ? 1.0f / w : 32767.0f;
        float f = p->fog_offset + p->fog_multiplier * v.clip[2] * inv;
        c[3] = (u8)gfx_clamp(f, 0.0f, 255.0f);
    }
    v.r = c[0];
    v.g = c[1];
    v.b = c[2];
    v.a = c[3];
    v.clip_codes = gfx_clip_codes(v.clip, p);
}

// ---------------------------------------------------------------------------
// The two position transforms

void gfx_transform_vertices_scalar(const GfxTransformParams* p, s32 first, s32 end) {
    const float(*mc)[4] = p->combined.m;
    const float(*mv)[4] = p->modelview.m;
    for (s32 i = first; i < end; i++) {
        float x = p->in[i].x, y = p->in[i].y, z = p->in[i].z;
        float clip[4], view[4];
        for (int j = 0; j < 4; j++) {
            float a = mc[3][j];
            a = a + x * mc[0][j];
            a = a + y * mc[1][j];
            clip[j] = a + z * mc[2][j];
            float b = mv[3][j];
            b = b + x * mv[0][j];
            b = b + y * mv[1][j];
            view[j] = b + z * mv[2][j];
        }
        gfx_vertex_finish(p, i, clip, view);
    }
}

void gfx_transform_vertices_neon(const GfxTransformParams* p, s32 first, s32 end) {
#if defined(__ARM_NEON)
    const float(*mc)[4] = p->combined.m;
    const float(*mv)[4] = p->modelview.m;
    float32x4_t c0 = vld1q_f32(mc[0]), c1 = vld1q_f32(mc[1]), c2 = vld1q_f32(mc[2]), c3 = vld1q_f32(mc[3]);
    float32x4_t v0 = vld1q_f32(mv[0]), v1 = vld1q_f32(mv[1]), v2 = vld1q_f32(mv[2]), v3 = vld1q_f32(mv[3]);
    for (s32 i = first; i < end; i++) {
        float x = p->in[i].x, y = p->in[i].y, z = p->in[i].z;
        // vmlaq is a multiply then an add, each rounded: the scalar order.
        float32x4_t a = vmlaq_n_f32(c3, c0, x);
        a = vmlaq_n_f32(a, c1, y);
        a = vmlaq_n_f32(a, c2, z);
        float32x4_t b = vmlaq_n_f32(v3, v0, x);
        b = vmlaq_n_f32(b, v1, y);
        b = vmlaq_n_f32(b, v2, z);
        float clip[4], view[4];
        vst1q_f32(clip, a);
        vst1q_f32(view, b);
        gfx_vertex_finish(p, i, clip, view);
    }
#else
    gfx_transform_vertices_scalar(p, first, end);
#endif
}

// ---------------------------------------------------------------------------
// G_VTX and G_MODIFYVTX

// The aspect correction of 3D x: a perspective projection drawn outside the
// HUD on a picture that is not squashed keeps the 4:3 shape on any target.
static float gfx_aspect_factor() {
    if (!gfx_geo.perspective || gfx_rdp.hud_drawing || gfx_rdp.squashed || gfx_picture.aspect <= 0.0f) return 1.0f;
    return (4.0f / 3.0f) / gfx_picture.aspect;
}

void gfx_transform_params(GfxTransformParams* p, const GfxInputVertex* in, u32 first) {
    u32 mode = gfx_rdp.geometry_mode;
    p->in = in;
    p->out = &gfx_geo.vertex[first];
    p->first = first;
    p->combined = gfx_geo.combined;
    p->modelview = *gfx_top();
    p->lights = &gfx_geo.set;
    p->normals = nullptr;
    if (gfx_geo.normals != 0) p->normals = (const s8*)port_ram_ptr(gfx_geo.normals);
    p->coeff = gfx_geo.coeff;
    p->geometry_mode = mode;
    p->lighting = (mode & G_LIGHTING) != 0;
    p->texgen = p->lighting && (mode & G_TEXTURE_GEN);
    p->texgen_linear = (mode & G_TEXTURE_GEN_LINEAR) && gfx_texgenlin_enabled();
    p->fog = (mode & G_FOG) != 0;
    p->ucode_load = gfx_rdp.ucode_load;
    p->point_lights = gfx_rdp.ucode_load && (mode & G_POINT_LIGHTING);
    p->texgen_sign = gfx_switch(GFX_SW_TEXGENSIGN) != 0;
    p->bit_flags = gfx_switch(GFX_SW_VTXFLAGS) != 0;
    p->fast_light = gfx_switch(GFX_SW_VTXFAST) != 0;
    p->nearclip = gfx_nearclip_enabled();
    p->non = gfx_non_enabled();
    p->aspect_x = gfx_aspect_factor();
    p->scale_s = gfx_rdp.texture_scale_s;
    p->scale_t = gfx_rdp.texture_scale_t;
    p->fog_multiplier = gfx_rdp.fog_multiplier;
    p->fog_offset = gfx_rdp.fog_offset;
    p->near_epsilon = gfx_near_epsilon();
    p->clip_ratio = (float)gfx_rdp.clip_ratio;
}

static void gfx_transform_rows(void* context, s32 first, s32 end) {
    gfx_transform_vertices_neon((const GfxTransformParams*)context, first, end);
}

void gfx_load_vertices(u32 count, u32 first, const GfxInputVertex* src) {
    if (count == 0 || first >= GFX_VERTICES || src == nullptr) return;
    u32 n = count < GFX_VERTICES - first ? count : GFX_VERTICES - first;
    gfx_frame.task_vertices += n;
    bool lighting = (gfx_rdp.geometry_mode & G_LIGHTING) != 0;
    if (lighting) {
        gfx_frame.task_lit += n;
        if (gfx_geo.lights_dirty) gfx_prepare_lights();
    }
    if (gfx_geo.normals != 0 && !gfx_range_readable(gfx_geo.normals, 2 * (first + n), "normals array"))
        gfx_geo.normals = 0;
    // The worker reads a copy, never the game's RAM.
    GfxInputVertex in[GFX_VERTICES];
    memcpy(in, src, n * sizeof(GfxInputVertex));
    GfxTransformParams p;
    gfx_transform_params(&p, in, first);
    if (!p.fast_light) {
        gfx_transform_vertices_scalar(&p, 0, (s32)n);
        return;
    }
    // The worker takes part only when it runs and the log is quiet (trace
    // lines must come out in order).
    if (gfx_worker_is_on() && !gfx_log_on())
        gfx_worker_share_rows(gfx_transform_rows, &p, (s32)n, lighting ? 4 : 8);
    else
        gfx_transform_vertices_neon(&p, 0, (s32)n);
}

// Whether G_MODIFYVTX applies in this frame.
static bool gfx_modify_allowed(u32 frame) {
    s32 mode = gfx_switch(GFX_SW_MODIFYVTX);
    if (mode == GFX_MODIFYVTX_AB) return (frame / 100) & 1;
    return mode != GFX_MODIFYVTX_OFF;
}

enum : u32 {
    GFX_MODIFY_RGBA = 0x10,
    GFX_MODIFY_ST = 0x14,
    GFX_MODIFY_XYSCREEN = 0x18,
    GFX_MODIFY_ZSCREEN = 0x1C,
};

void gfx_modify_vertex(u32 index, u32 where, u32 value) {
    if (index >= GFX_VERTICES || !gfx_modify_allowed(gfx_frame_counter())) return;
    GfxVertex& v = gfx_geo.vertex[index];
    const s16* vp = gfx_rdp.viewport_raw;  // scale x, y, z, pad, translation x, y, z, pad
    GfxTransformParams p;
    switch (where) {
    case GFX_MODIFY_RGBA:
        v.r = value >> 24;
        v.g = value >> 16;
        v.b = value >> 8;
        v.a = value;
        gfx_geo.modify_count[0]++;
        return;
    case GFX_MODIFY_ST:
        v.s = (float)(s16)(value >> 16);
        v.t = (float)(s16)value;
        gfx_geo.modify_count[1]++;
        return;
    case GFX_MODIFY_XYSCREEN:
        if (!gfx_view.viewport_saved || vp[0] == 0 || vp[1] == 0) return;
        v.clip[0] = ((float)(s16)(value >> 16) - vp[4]) / vp[0] * v.clip[3] * gfx_aspect_factor();
        v.clip[1] = ((float)vp[5] - (float)(s16)value) / vp[1] * v.clip[3];
        gfx_geo.modify_count[2]++;
        break;
    case GFX_MODIFY_ZSCREEN:
        if (vp[2] == 0) return;
        v.clip[2] = ((float)value * (1.0f / 2097152.0f) - vp[6]) / vp[2] * v.clip[3];
        gfx_geo.modify_count[3]++;
        break;
    default: return;
    }
    gfx_transform_params(&p, nullptr, 0);
    v.clip_codes = gfx_clip_codes(v.clip, &p);
}
