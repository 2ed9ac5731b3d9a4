// Projected character shadows.
#include "game/characters/shadow.h"

#include "port_fpu.h"
#include "port_ram.h"

GAME_BSS2 ShadowSettings shadowSettings;
GAME_BSS2 ShadowVolume shadowVolume;
GAME_BSS2 float shadowDarkness;

// ---- Settings per map ----

struct ShadowMapSettings {
    s32 map;
    ShadowSettings settings;
};
static const ShadowSettings shadowDefaultSettings = {600, 180, 90, 1016, 0, 1, 1, 1, 1.0f};
static const ShadowMapSettings shadowMapSettings[] = {
    {20, {600, 180, 90, 1016, 0, 1, 1, 0, 1.0f}},
    {33, {4800, 4799, 4798, 1010, 1, 4, 0, 1, 1.0f}},
    {34, {2400, 2399, 2398, 1016, 0, 4, 0, 1, 1.0f}},
    {41, {1200, 600, 300, 1016, 0, 1, 1, 1, 1.0f}},
};

void shadow_reset(s32 map) {
    shadowSettings = shadowDefaultSettings;
    for (const ShadowMapSettings& row : shadowMapSettings)
        if (row.map == map) shadowSettings = row.settings;
}

// ---- Clipping ----

// The signed quantity of each plane: inside where it is negative (planes 6
// and 9, whose inside includes the plane itself, test <= 0).
static float shadowClip_quantity(const ShadowClipVertex* p, s32 plane) {
    switch (plane) {
        case 0: return p->depth - p->v;
        case 1: return p->u + p->depth;
        case 2: return p->v + p->depth;
        case 3: return p->depth - p->u;
        case 4: return shadowVolume.farDepth - p->depth;
        case 5: return p->depth - shadowVolume.nearDepth;
        case 6: return p->u;
        case 7: return -p->u;
        case 8: return -p->v;
        default: return p->v;
    }
}

static bool shadowClip_inside(const ShadowClipVertex* p, s32 plane) {
    float q = shadowClip_quantity(p, plane);
    return plane == 6 || plane == 9 ? q <= 0.0f : q < 0.0f;
}

// The point of edge a -> b where the plane's quantity is zero, with the
// plane's coordinate set exactly onto it.
static ShadowClipVertex shadowClip_intersect(const ShadowClipVertex* a, const ShadowClipVertex* b, s32 plane) {
    float qa = shadowClip_quantity(a, plane), qb = shadowClip_quantity(b, plane);
    float t = qa / (qa - qb);
    ShadowClipVertex r;
    r.u = a->u + (b->u - a->u) * t;
    r.v = a->v + (b->v - a->v) * t;
    r.depth = a->depth + (b->depth - a->depth) * t;
    r.x = (s16)(s32)((float)a->x + (float)(b->x - a->x) * t);
    r.y = (s16)(s32)((float)a->y + (float)(b->y - a->y) * t);
    r.z = (s16)(s32)((float)a->z + (float)(b->z - a->z) * t);
    r.pad = 0;
    switch (plane) {
        case 0: r.v = r.depth; break;
        case 1: r.u = -r.depth; break;
        case 2: r.v = -r.depth; break;
        case 3: r.u = r.depth; break;
        case 4: r.depth = shadowVolume.farDepth; break;
        case 5: r.depth = shadowVolume.nearDepth; break;
        case 6:
        case 7: r.u = 0.0f; break;
        default: r.v = 0.0f; break;
    }
    return r;
}

s32 shadow_clipAgainstPlane(const ShadowClipVertex* in, s32 count, s32 plane, ShadowClipVertex* out) {
    s32 n = 0;
    if (count <= 0) return 0;
    const ShadowClipVertex* prev = &in[count - 1];
    bool prevIn = shadowClip_inside(prev, plane);
    for (s32 i = 0; i < count; i++) {
        const ShadowClipVertex* cur = &in[i];
        bool curIn = shadowClip_inside(cur, plane);
        if (curIn) {
            if (!prevIn && n < SHADOW_CLIP_MAX) out[n++] = shadowClip_intersect(prev, cur, plane);
            if (n < SHADOW_CLIP_MAX) out[n++] = *cur;
        } else if (prevIn && n < SHADOW_CLIP_MAX) {
            out[n++] = shadowClip_intersect(prev, cur, plane);
        }
        prev = cur;
        prevIn = curIn;
    }
    return n;
}

static void shadowClip_emit(const ShadowClipVertex* p, ShadowDisplayVertex* d) {
    float k = 1020.0f / p->depth;
    d->x = p->x;
    d->y = p->y;
    d->z = p->z;
    d->flag = 0;
    d->s = (s16)(s32)(1024.0f - p->u * k);
    d->t = (s16)(s32)(1024.0f + p->v * k);
    d->r = d->g = d->b = 0;
    float range = shadowVolume.farDepth - shadowVolume.nearDepth;
    float a = shadowDarkness - shadowDarkness * (p->depth - shadowVolume.nearDepth) / range;
    d->a = (u8)(s32)a;
}

void shadow_clipPolygon(const ShadowVertex* records, s32 count, ShadowDisplayVertex* out, s32 ends[SHADOW_PIECES],
                        s32 split) {
    ShadowClipVertex a[SHADOW_CLIP_MAX], b[SHADOW_CLIP_MAX];
    s32 n = count < 3 ? count : 3;
    for (s32 i = 0; i < n; i++) {
        const s16* w = (const s16*)port_ram_ptr(records[i].vertex);
        a[i] = {records[i].u, records[i].v, records[i].depth, w[0], w[1], w[2], 0};
    }
    for (s32 plane = 0; plane <= 5; plane += 2) {
        n = shadow_clipAgainstPlane(a, n, plane, b);
        n = shadow_clipAgainstPlane(b, n, plane + 1, a);
    }
    s32 written = 0;
    if (!split) {
        for (s32 i = 0; i < n; i++) shadowClip_emit(&a[i], &out[written++]);
        for (s32 i = 0; i < SHADOW_PIECES; i++) ends[i] = written;
        return;
    }
    static const u8 quadrants[SHADOW_PIECES][2] = {{6, 8}, {7, 8}, {6, 9}, {7, 9}};
    for (s32 q = 0; q < SHADOW_PIECES; q++) {
        ShadowClipVertex c[SHADOW_CLIP_MAX];
        s32 m = shadow_clipAgainstPlane(a, n, quadrants[q][0], b);
        m = shadow_clipAgainstPlane(b, m, quadrants[q][1], c);
        for (s32 i = 0; i < m; i++) shadowClip_emit(&c[i], &out[written++]);
        ends[q] = written;
    }
}
