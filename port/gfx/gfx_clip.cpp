// Triangle clipping in clip space, on copies of the vertices: a pass against
// a least w (so that no vertex reaches w = 0), the sides of the view volume
// or of a guard band around it, the far plane and, in some switch settings,
// a near plane in z. Each pass is one Sutherland-Hodgman walk; the result is
// cut into a fan of whole triangles.
#include <cstring>

#include "gfx/gfx_interp.h"
#include "gfx/gfx_switches.h"
#include "gfx/gfx_triangles.h"

GfxVertex gfx_clip_output[3 * GFX_CLIP_TRIANGLES];

// A vertex is outside a plane when its distance is above this; a vertex on
// the plane counts as inside and adds no crossing point.
constexpr float GFX_CLIP_OUTSIDE = 1e-8f;

void gfx_lerp_vertex(GfxVertex* out, const GfxVertex* a, const GfxVertex* b, float t) {
    for (int i = 0; i < 3; i++) out->view[i] = a->view[i] + (b->view[i] - a->view[i]) * t;
    for (int i = 0; i < 4; i++) out->clip[i] = a->clip[i] + (b->clip[i] - a->clip[i]) * t;
    out->s = a->s + (b->s - a->s) * t;
    out->t = a->t + (b->t - a->t) * t;
    const u8* ca = &a->r;
    const u8* cb = &b->r;
    u8* co = &out->r;
    for (int i = 0; i < 4; i++) co[i] = (u8)(s32)((float)ca[i] + ((float)cb[i] - (float)ca[i]) * t);
}

static inline float gfx_plane_distance(const GfxVertex& v, const float p[4]) {
    return p[0] * v.clip[0] + p[1] * v.clip[1] + p[2] * v.clip[2] + p[3] * v.clip[3];
}

// One pass with the distance d of each vertex given.
static u32 gfx_clip_pass(GfxVertex* out, const GfxVertex* in, u32 count, const float* d) {
    u32 n = 0;
    for (u32 i = 0; i < count; i++) {
        u32 s = i == 0 ? count - 1 : i - 1;  // the edge from in[s] to in[i]
        bool start_in = d[s] <= GFX_CLIP_OUTSIDE, end_in = d[i] <= GFX_CLIP_OUTSIDE;
        if (start_in != end_in && n < GFX_CLIP_POLYGON)
            gfx_lerp_vertex(&out[n++], &in[s], &in[i], d[s] / (d[s] - d[i]));
        if (end_in && n < GFX_CLIP_POLYGON) out[n++] = in[i];
    }
    return n;
}

// The walk above starts with the edge into vertex 0; this keeps the output
// order of a walk from vertex 0 to vertex 1 by rotating the input first.
static u32 gfx_clip_in_order(GfxVertex* out, const GfxVertex* in, u32 count, const float* d) {
    if (count == 0) return 0;
    GfxVertex rotated[GFX_CLIP_POLYGON];
    float rd[GFX_CLIP_POLYGON];
    for (u32 i = 0; i < count; i++) {
        rotated[i] = in[(i + 1) % count];
        rd[i] = d[(i + 1) % count];
    }
    return gfx_clip_pass(out, rotated, count, rd);
}

u32 gfx_clip_polygon_plane(GfxVertex* out, const GfxVertex* in, u32 count, const float plane[4]) {
    float d[GFX_CLIP_POLYGON];
    for (u32 i = 0; i < count; i++) d[i] = gfx_plane_distance(in[i], plane);
    return gfx_clip_in_order(out, in, count, d);
}

u32 gfx_clip_edges(GfxVertex* polygon, GfxVertex* scratch, u32 count) {
    GfxVertex* buffer[2] = {polygon, scratch};
    int from = 0;
    auto pass = [&](const float plane[4]) {
        count = gfx_clip_polygon_plane(buffer[1 - from], buffer[from], count, plane);
        from = 1 - from;
    };
    // The near-w pass: d = epsilon - w.
    float eps = gfx_near_epsilon();
    float d[GFX_CLIP_POLYGON];
    for (u32 i = 0; i < count; i++) d[i] = eps - polygon[i].clip[3];
    count = gfx_clip_in_order(scratch, polygon, count, d);
    from = 1;
    float g = (float)gfx_rdp.clip_ratio;
    bool nearclip = gfx_nearclip_enabled();
    if (nearclip && gfx_switch(GFX_SW_CLIPEDGES) == 2) {
        const float guard[4][4] = {{1, 0, 0, -g}, {-1, 0, 0, -g}, {0, 1, 0, -g}, {0, -1, 0, -g}};
        for (const float* p : guard) pass(p);
    } else {
        const float sides[4][4] = {{-1, 0, 0, -1}, {1, 0, 0, -1}, {0, -1, 0, -1}, {0, 1, 0, -1}};
        for (const float* p : sides) pass(p);
    }
    const float far[4] = {0, 0, 1, -1};
    pass(far);
    if (!gfx_non_enabled()) {
        const float near[4] = {0, 0, -1, -1};
        const float near_unmapped[4] = {0, 0, -1, -0.97f};
        pass(nearclip ? near : near_unmapped);
    }
    if (buffer[from] != polygon) memcpy(polygon, buffer[from], count * sizeof(GfxVertex));
    return count;
}

void gfx_clip_triangle(const GfxVertex** out, u32* count, const GfxVertex* v0, const GfxVertex* v1,
                       const GfxVertex* v2) {
    GfxVertex polygon[GFX_CLIP_POLYGON], scratch[GFX_CLIP_POLYGON];
    polygon[0] = *v0;
    polygon[1] = *v1;
    polygon[2] = *v2;
    u32 n = gfx_clip_edges(polygon, scratch, 3);
    *count = 0;
    if (n < 3) return;
    u32 k = 0;
    for (u32 i = 1; i + 1 < n && k + 3 <= 3 * GFX_CLIP_TRIANGLES; i++) {
        gfx_clip_output[k] = polygon[0];
        gfx_clip_output[k + 1] = polygon[i];
        gfx_clip_output[k + 2] = polygon[i + 1];
        for (int j = 0; j < 3; j++) out[k + j] = &gfx_clip_output[k + j];
        k += 3;
    }
    *count = k;
}
