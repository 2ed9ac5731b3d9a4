// The half-resolution water rasteriser: the setup's route inside the layer's
// drawing, the row walker and the two water span functions.
//
// Per pixel, in order: the depth test against the layer's scene depth (equal
// passes), the texel (bilinear or nearest, wrapped by the masks or by each
// axis's rule; 16-bit texels widened), the detail texture, the combine with
// the shade, the coverage threshold, the fog (by the shade's alpha), then
// the blend into the layer with the constant weight m = fog_mode, once or
// twice, and the layer depth kept at the nearest drawn. Over a cleared layer
// pixel one blend leaves colour times m / 255 and alpha m: the premultiplied
// form the composition expects.
//
// Number formats: texture positions 16.16 texels, shade 16.16 on the 0..255
// scale (lanes blue, green, red, alpha), depth 16.8 on the 0..0xffff scale;
// per-pixel steps wrap in 32-bit unsigned arithmetic.
#include <arm_acle.h>

#include <cstring>

#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_texcoord.h"

enum { WATER_PIECE = 16 };

// Combine modes and texel modes of SpanSetupWater.
enum : u8 {
    WATER_MODULATE = 0, WATER_LERP = 1, WATER_TEXEL = 2, WATER_SHADE = 3, WATER_ADD = 4,
};
enum : u8 { WATER_WRAP32 = 0, WATER_WRAP16 = 1, WATER_GENERAL32 = 2, WATER_GENERAL16 = 3,
            WATER_NEAREST32 = 4 };

s32 gfx_soft_hfx_setup_draw(SoftSetupWork* w) {
    const SoftDrawState* ds = &gfx_soft_draw_state;
    SpanSetupWater water;
    water.base = w->setup;
    SpanSetup* s = &water.base;
    water.hfx_lerp_colour[0] = (u16)ds->shade_lerp_b;
    water.hfx_lerp_colour[1] = (u16)ds->shade_lerp_g;
    water.hfx_lerp_colour[2] = (u16)ds->shade_lerp_r;
    water.hfx_lerp_colour[3] = 0;
    if (!w->textured)
        water.hfx_combine = WATER_SHADE;
    else if (!w->colour_const && !ds->two_cycle)
        water.hfx_combine = WATER_TEXEL;
    else if (ds->shade_lerp_on)
        water.hfx_combine = WATER_LERP;
    else if (ds->combiner_hint)
        water.hfx_combine = WATER_ADD;
    else
        water.hfx_combine = WATER_MODULATE;
    const u8 narrow = s->texels16 ? 1 : 0;
    if (!s->bilinear)
        water.hfx_texel_mode = WATER_NEAREST32 + narrow;
    else if (!s->clamp_s && !s->clamp_t && s->mask_s >= 0 && s->mask_t >= 0)
        water.hfx_texel_mode = narrow;
    else
        water.hfx_texel_mode = WATER_GENERAL32 + narrow;
    // The second blend of a blend-twice triangle is the water's own.
    s->fog_blend = gfx_soft_blend_twice ? 1 : 0;
    w->blend_twice_taken = gfx_soft_blend_twice;
    gfx_soft_blend_twice_taken = gfx_soft_blend_twice;

    const int fast = water.hfx_combine == WATER_MODULATE && water.hfx_texel_mode == WATER_WRAP32;
    if (fast && s->coverage_level > s->fog_mode) return 0;
    SoftEffectTriangle tri;
    gfx_soft_effect_fill(w, &tri);
    return gfx_soft_raster_special_a(&water, &tri, fast);
}

s32 gfx_soft_raster_special_a(const SpanSetupWater* setup, const SoftEffectTriangle* tri, int fast) {
    const HalfResLayer& L = gfx_soft_hfx;
    const SpanFunction span = fast ? gfx_soft_span_hfx_water_fast : gfx_soft_span_hfx_water;
    s32 pixels = 0;
    for (s32 y = tri->y_min; y < tri->y_end; y++) {
        SoftEffectRun run;
        if (!gfx_soft_effect_row(tri, y, &run)) continue;
        pixels += run.n;
        if (L.coverage != nullptr) {
            const s32 x0 = 2 * run.x, x1 = 2 * (run.x + run.n) < L.target_width
                                                ? 2 * (run.x + run.n)
                                                : L.target_width;
            for (s32 ty = 2 * y; ty < 2 * y + 2 && ty < L.target_height; ty++)
                if (x1 > x0) memset(L.coverage + (size_t)ty * L.target_width + x0, 1, (size_t)(x1 - x0));
        }
        const size_t i = (size_t)y * tri->stride + run.x;
        const float* v = run.start;
        span(&setup->base, L.colour + i, tri->depth + i, run.n, v[0], v[1], v[2], v[3], v[4], v[5],
             v[6], v[7], v[8]);
    }
    return pixels;
}

// ---------------------------------------------------------------------------
// Span functions

namespace {

struct WaterLanes {
    s32 v[4];  // blue, green, red, alpha
};

inline WaterLanes water_lanes(u32 w) {
    return {{(s32)(w & 255), (s32)(w >> 8 & 255), (s32)(w >> 16 & 255), (s32)(w >> 24)}};
}

inline u32 water_word(const WaterLanes& l) {
    return (u32)l.v[0] | (u32)l.v[1] << 8 | (u32)l.v[2] << 16 | (u32)l.v[3] << 24;
}

inline u32 water_fetch(const void* texels, bool narrow, s32 index) {
    if (narrow) return gfx_soft_texel16_to_rgba((const u16*)texels, index);
    return ((const u32*)texels)[index];
}

// Bilinear filter per lane, each step truncating: rows in s, then t.
inline WaterLanes water_filter(u32 a, u32 b, u32 c, u32 d, s32 fs, s32 ft) {
    const WaterLanes A = water_lanes(a), B = water_lanes(b), C = water_lanes(c), D = water_lanes(d);
    WaterLanes out;
    for (int k = 0; k < 4; k++) {
        const s32 top = (A.v[k] * 256 + (B.v[k] - A.v[k]) * fs) >> 8;
        const s32 bottom = (C.v[k] * 256 + (D.v[k] - C.v[k]) * fs) >> 8;
        out.v[k] = (top * 256 + (bottom - top) * ft) >> 8;
    }
    return out;
}

// The 2 x 2 taps of (column i, row j) and their neighbours, wrapped by the
// masks or by each axis's rule.
inline WaterLanes water_bilinear(const void* texels, bool narrow, s32 width, s32 height,
                                 s32 clamp_s, s32 clamp_t, s32 mask_s, s32 mask_t, bool by_mask,
                                 s32 s, s32 t) {
    const s32 bs = s - 0x8000, bt = t - 0x8000;
    const s32 i = bs >> 16, j = bt >> 16, fs = (bs >> 8) & 255, ft = (bt >> 8) & 255;
    s32 c0, c1, r0, r1;
    if (by_mask) {
        c0 = i & mask_s, c1 = (i + 1) & mask_s, r0 = j & mask_t, r1 = (j + 1) & mask_t;
    } else {
        c0 = gfx_soft_texel_wrap(i, width, clamp_s, mask_s);
        c1 = gfx_soft_texel_wrap(i + 1, width, clamp_s, mask_s);
        r0 = gfx_soft_texel_wrap(j, height, clamp_t, mask_t);
        r1 = gfx_soft_texel_wrap(j + 1, height, clamp_t, mask_t);
    }
    return water_filter(water_fetch(texels, narrow, r0 * width + c0),
                        water_fetch(texels, narrow, r0 * width + c1),
                        water_fetch(texels, narrow, r1 * width + c0),
                        water_fetch(texels, narrow, r1 * width + c1), fs, ft);
}

inline WaterLanes water_texel(const SpanSetupWater* w, u8 mode, s32 s, s32 t) {
    const SpanSetup* p = &w->base;
    if (p->detail_on) mode = WATER_WRAP32;
    const bool narrow = (mode & 1) != 0;
    if (mode >= WATER_NEAREST32) {
        const s32 c = gfx_soft_texel_wrap(s >> 16, p->tex_width, p->clamp_s, p->mask_s);
        const s32 r = gfx_soft_texel_wrap(t >> 16, p->tex_height, p->clamp_t, p->mask_t);
        return water_lanes(water_fetch(p->texels, narrow, r * p->tex_width + c));
    }
    WaterLanes T = water_bilinear(p->texels, narrow, p->tex_width, p->tex_height, p->clamp_s,
                                  p->clamp_t, p->mask_s, p->mask_t, mode < WATER_GENERAL32, s, t);
    if (!p->detail_on) return T;
    // The detail texture: its own coordinates from the first ones, filtered
    // alike, mixed lane by lane with the selection's factors.
    const s32 s2 = (s32)((((u32)(s >> p->detail_shift[1]) << p->detail_shift[0]) +
                          (u32)p->detail_offset[0]) & (u32)p->detail_limit[0]);
    const s32 t2 = (s32)((((u32)(t >> p->detail_shift[3]) << p->detail_shift[2]) +
                          (u32)p->detail_offset[1]) & (u32)p->detail_limit[1]);
    const WaterLanes T1 = water_bilinear(p->detail_texels, false, p->detail_width, 0, 0, 0,
                                         p->detail_mask_s, p->detail_mask_t, true, s2, t2);
    for (int k = 0; k < 4; k++)
        T.v[k] = (T.v[k] * p->detail_factor_inv[k] + T1.v[k] * p->detail_factor[k] + 128) >> 8;
    return T;
}

inline WaterLanes water_combine(const SpanSetupWater* w, u8 mode, const WaterLanes& T,
                                const WaterLanes& S) {
    WaterLanes C;
    for (int k = 0; k < 4; k++) {
        switch (mode) {
        case WATER_MODULATE: C.v[k] = gfx_soft_div255(S.v[k] * T.v[k]); break;
        case WATER_LERP: {
            const s32 K = w->hfx_lerp_colour[k];
            const s32 up = S.v[k] > K ? S.v[k] - K : 0, down = K > S.v[k] ? K - S.v[k] : 0;
            C.v[k] = K + gfx_soft_div255(up * T.v[k]) - gfx_soft_div255(down * T.v[k]);
            break;
        }
        case WATER_TEXEL: C.v[k] = T.v[k]; break;
        case WATER_SHADE: C.v[k] = S.v[k]; break;
        default: C.v[k] = T.v[k] + S.v[k] > 255 ? 255 : T.v[k] + S.v[k]; break;
        }
    }
    return C;
}

template <bool FAST>
void water_span(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z, float red,
                float green, float blue, float alpha, float sq, float tq, float q, float w) {
    const SpanSetupWater* ws = (const SpanSetupWater*)setup;
    const SpanSetup* p = setup;
    const HalfResLayer& L = gfx_soft_hfx;
    u16* layer_depth = L.layer_depth + (depth - L.scene_depth);
    const u8 combine = FAST ? WATER_MODULATE : ws->hfx_combine;
    const u8 texel_mode = FAST ? WATER_WRAP32 : ws->hfx_texel_mode;
    const bool fog = FAST || p->fog_on;
    const s32 m = p->fog_mode;
    const bool twice = p->fog_blend != 0;
    const float grad[4] = {p->db_dx, p->dg_dx, p->dr_dx, p->da_dx};
    float shade[4] = {blue, green, red, alpha};

    while (n > 0) {
        const s32 r = n < WATER_PIECE ? n : WATER_PIECE;
        const float rf = (float)r;

        // Depth start, limited to [-8, 2]; outside [-1, 2] the near-w guard.
        float zc = z < -8.0f ? -8.0f : z > 2.0f ? 2.0f : z;
        s32 Z = gfx_soft_trunc(zc * (float)GFX_SOFT_DEPTH_ONE);
        if ((z < -1.0f || z > 2.0f) && gfx_soft_nearw_enabled())
            Z = gfx_soft_clamp_step(r, p->dz_dx_fixed, z, p->dz_dx);

        const float q1 = q + rf * p->dq_dx;
        const float w1 = q1 > 1e-12f ? 1.0f / q1 : 0.0f;
        SoftPieceStart st;
        gfx_soft_piece_start(p, r, sq, tq, w, w1, shade, true, &st);
        s32 S = st.s, T = st.t;
        s32* acc = st.shade;

        for (s32 i = 0; i < r; i++) {
            const s32 d = (s32)__usat(Z >> 8, 16);
            if (depth[i] >= d) {
                WaterLanes Sh;
                for (int k = 0; k < 4; k++) {
                    const s32 v = acc[k] >> 16;
                    Sh.v[k] = v < 0 ? 0 : v > 255 ? 255 : v;
                }
                // An untextured draw has no texels to read.
                const WaterLanes Tx =
                    combine == WATER_SHADE ? WaterLanes{} : water_texel(ws, texel_mode, S, T);
                WaterLanes C = water_combine(ws, combine, Tx, Sh);
                if (FAST || p->coverage_level <= m) {
                    if (fog) {
                        const s32 a = Sh.v[3];
                        for (int k = 0; k < 3; k++)
                            C.v[k] = gfx_soft_div255(C.v[k] * (255 - a) + p->fog_colour[k] * a);
                    }
                    C.v[3] = 255;
                    const WaterLanes P = water_lanes(colour[i]);
                    WaterLanes X;
                    for (int k = 0; k < 4; k++) X.v[k] = gfx_soft_div255(C.v[k] * m + P.v[k] * (255 - m));
                    if (twice)
                        for (int k = 0; k < 4; k++) X.v[k] = gfx_soft_div255(C.v[k] * m + X.v[k] * (255 - m));
                    colour[i] = water_word(X);
                    if (layer_depth[i] > d) layer_depth[i] = (u16)d;
                }
            }
            Z = (s32)((u32)Z + (u32)p->dz_dx_fixed);
            S = (s32)((u32)S + (u32)st.ds);
            T = (s32)((u32)T + (u32)st.dt);
            for (int k = 0; k < 4; k++) acc[k] = (s32)((u32)acc[k] + (u32)st.shade_step[k]);
        }

        z += rf * p->dz_dx;
        for (int k = 0; k < 4; k++) shade[k] += rf * grad[k];
        sq += rf * p->dsq_dx;
        tq += rf * p->dtq_dx;
        q = q1;
        w = w1;
        colour += r;
        depth += r;
        layer_depth += r;
        n -= r;
    }
}

}  // namespace

void gfx_soft_span_hfx_water(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float w) {
    water_span<false>(setup, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, w);
}

void gfx_soft_span_hfx_water_fast(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                                  float red, float green, float blue, float alpha, float sq,
                                  float tq, float q, float w) {
    water_span<true>(setup, colour, depth, n, z, red, green, blue, alpha, sq, tq, q, w);
}
