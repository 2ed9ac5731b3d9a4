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
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_pipe_lean_frame.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_texcoord.h"

enum { WATER_PIECE = 16 };

// Combine modes and texel modes of SpanSetupWater.
enum : u8 {
    WATER_MODULATE = 0, WATER_LERP = 1, WATER_TEXEL = 2, WATER_SHADE = 3, WATER_ADD = 4,
};
enum : u8 { WATER_WRAP32 = 0, WATER_WRAP16 = 1, WATER_GENERAL32 = 2, WATER_GENERAL16 = 3,
            WATER_NEAREST32 = 4, WATER_NEAREST16 = 5 };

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
//
// Colours are the lean frame's eight 8-bit lanes (the low four the pixel:
// blue, green, red, alpha); its taps, bilinear filter and second-texture mix
// read the texels, with the position biased by half a texel. Products of two
// bytes widen to 16-bit lanes and come back through div255. The pixel loop is
// chosen once per span: the general form by the texel form (the six texel
// modes, or the detail texture) and fog, with the combine and the second
// blend switched per pixel; the fast form by the detail texture and one blend
// or two.

namespace {

enum : int { WATER_FORM_DETAIL = 6, WATER_FORMS = 7 };

struct WaterDraw {
    LeanTexture tex;
    LeanSecond detail;
    uint8x8_t lerp;     // hfx_lerp_colour
    uint8x8_t fog;      // fog_colour
    uint8x8_t weight;   // m
    u8 combine;
};

// The texel at 16.16 position (s, t), not biased.
template <int FORM>
inline uint8x8_t water_texel(const WaterDraw& d, s32 s, s32 t) {
    constexpr int lean_forms[4] = {LEAN_WRAP32, LEAN_WRAP16, LEAN_GENERAL32, LEAN_GENERAL16};
    const s32 u = (s32)((u32)s - 0x8000u), v = (s32)((u32)t - 0x8000u);
    if constexpr (FORM == WATER_FORM_DETAIL) {
        return lean_second_mix(d.detail, lean_bilinear<LEAN_WRAP32>(d.tex, u, v), u, v);
    } else if constexpr (FORM >= WATER_NEAREST32) {
        const LeanTexture& x = d.tex;
        const s32 c = gfx_soft_texel_wrap(s >> 16, x.width, x.clamp_s, x.mask_s);
        const s32 r = gfx_soft_texel_wrap(t >> 16, x.height, x.clamp_t, x.mask_t);
        const s32 i = r * x.width + c;
        if constexpr ((FORM & 1) != 0) return lean_word(lean_texel16(((const u16*)x.texels)[i]));
        return lean_word(((const u32*)x.texels)[i]);
    } else {
        return lean_bilinear<lean_forms[FORM]>(d.tex, u, v);
    }
}

inline uint8x8_t water_combine(const WaterDraw& d, uint8x8_t tx, uint8x8_t sh) {
    switch (d.combine) {
    case WATER_MODULATE: return lean_div255(vmull_u8(sh, tx));
    case WATER_LERP: return lean_lerp(d.lerp, sh, tx);
    case WATER_TEXEL: return tx;
    case WATER_SHADE: return sh;
    default: return vqadd_u8(tx, sh);
    }
}

template <bool FAST, int FORM, bool FOG, bool TWICE>
void water_span(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z, float red,
                float green, float blue, float alpha, float sq, float tq, float q, float w) {
    const SpanSetupWater* ws = (const SpanSetupWater*)setup;
    const SpanSetup* p = setup;
    // Below the coverage threshold no pixel of the draw is written.
    if (!FAST && p->coverage_level > p->fog_mode) return;
    const HalfResLayer& L = gfx_soft_hfx;
    u16* layer_depth = L.layer_depth + (depth - L.scene_depth);
    WaterDraw d;
    d.tex = lean_texture(p);
    if (FORM == WATER_FORM_DETAIL) d.detail = lean_second(p);
    const uint16x4_t k16 = vld1_u16(ws->hfx_lerp_colour), f16 = vld1_u16(p->fog_colour);
    d.lerp = vmovn_u16(vcombine_u16(k16, k16));
    d.fog = vmovn_u16(vcombine_u16(f16, f16));
    d.weight = vdup_n_u8((u8)p->fog_mode);
    d.combine = FAST ? (u8)WATER_MODULATE : ws->hfx_combine;
    const bool twice = FAST ? TWICE : p->fog_blend != 0;
    const bool untextured = !FAST && d.combine == WATER_SHADE;
    const uint8x8_t opaque = vcreate_u8(0x00000000FF000000ull);
    const s32 z_step = p->dz_dx_fixed;
    const float grad[4] = {p->db_dx, p->dg_dx, p->dr_dx, p->da_dx};
    float shade[4] = {blue, green, red, alpha};

    while (n > 0) {
        const s32 r = n < WATER_PIECE ? n : WATER_PIECE;
        const float rf = (float)r;

        // Depth start, limited to [-8, 2]; outside [-1, 2] the near-w guard.
        const float zc = z < -8.0f ? -8.0f : z > 2.0f ? 2.0f : z;
        s32 Z = gfx_soft_trunc(zc * (float)GFX_SOFT_DEPTH_ONE);
        if ((z < -1.0f || z > 2.0f) && gfx_soft_nearw_enabled())
            Z = gfx_soft_clamp_step(r, p->dz_dx_fixed, z, p->dz_dx);

        const float q1 = q + rf * p->dq_dx;
        const float w1 = q1 > 1e-12f ? 1.0f / q1 : 0.0f;
        SoftPieceStart st;
        gfx_soft_piece_start(p, r, sq, tq, w, w1, shade, true, &st);
        s32 S = st.s, T = st.t;
        const s32 dS = st.ds, dT = st.dt;
        int32x4_t acc = vld1q_s32(st.shade);
        const int32x4_t acc_step = vld1q_s32(st.shade_step);

        for (s32 i = 0; i < r; i++) {
            const s32 zd = (s32)__usat(Z >> 8, 16);
            if (depth[i] >= zd) {
                const uint8x8_t sh = lean_shade(acc);
                // An untextured draw has no texels to read.
                const uint8x8_t tx = untextured ? sh : water_texel<FORM>(d, S, T);
                uint8x8_t c = FAST ? lean_div255(vmull_u8(sh, tx)) : water_combine(d, tx, sh);
                if (FOG) c = lean_mix255(d.fog, c, vdup_lane_u8(sh, 3));
                c = vorr_u8(c, opaque);
                uint8x8_t x = lean_mix255(c, lean_word(colour[i]), d.weight);
                if (twice) x = lean_mix255(c, x, d.weight);
                vst1_lane_u32(colour + i, vreinterpret_u32_u8(x), 0);
                if (layer_depth[i] > zd) layer_depth[i] = (u16)zd;
            }
            Z = (s32)((u32)Z + (u32)z_step);
            S = (s32)((u32)S + (u32)dS);
            T = (s32)((u32)T + (u32)dT);
            acc = vaddq_s32(acc, acc_step);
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

// General form: [texel form][fog]; fast form: [detail][blended twice].
template <int FORM>
constexpr SpanFunction water_general_pair[2] = {water_span<false, FORM, false, false>,
                                                water_span<false, FORM, true, false>};

constexpr const SpanFunction* water_general[WATER_FORMS] = {
    water_general_pair<0>, water_general_pair<1>, water_general_pair<2>,
    water_general_pair<3>, water_general_pair<4>, water_general_pair<5>,
    water_general_pair<WATER_FORM_DETAIL>};

constexpr SpanFunction water_fast[2][2] = {
    {water_span<true, WATER_WRAP32, true, false>, water_span<true, WATER_WRAP32, true, true>},
    {water_span<true, WATER_FORM_DETAIL, true, false>,
     water_span<true, WATER_FORM_DETAIL, true, true>}};

}  // namespace

void gfx_soft_span_hfx_water(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                             float red, float green, float blue, float alpha, float sq, float tq,
                             float q, float w) {
    const u8 mode = ((const SpanSetupWater*)setup)->hfx_texel_mode;
    const int form = setup->detail_on         ? (int)WATER_FORM_DETAIL
                     : mode < WATER_NEAREST16 ? (int)mode
                                              : (int)WATER_NEAREST16;
    water_general[form][setup->fog_on != 0](setup, colour, depth, n, z, red, green, blue, alpha, sq,
                                            tq, q, w);
}

void gfx_soft_span_hfx_water_fast(const SpanSetup* setup, u32* colour, u16* depth, s32 n, float z,
                                  float red, float green, float blue, float alpha, float sq,
                                  float tq, float q, float w) {
    water_fast[setup->detail_on != 0][setup->fog_blend != 0](setup, colour, depth, n, z, red, green,
                                                             blue, alpha, sq, tq, q, w);
}
