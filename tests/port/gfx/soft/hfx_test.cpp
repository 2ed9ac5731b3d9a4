// The half-resolution effect layer and its water rasteriser: the composition
// rule, the layer's geometry, water drawn through the setup into the layer
// and composed, against the per-pixel rules worked out for flat surfaces,
// the overlap and target-change resolves, and the worker's share.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pixel_reference.h"
#include "shader_ids.h"
#include "soft_state.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_edge.h"
#include "gfx/soft/soft_effect.h"
#include "gfx/soft/soft_hfx.h"
#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_worker.h"
#include "port_fpu.h"
#include "support/child.h"

namespace {

struct HfxSaver {
    ~HfxSaver() {
        gfx_soft_hfx.active = 0;
        gfx_soft_hfx.drawing = 0;
        gfx_soft_hfx.coverage = nullptr;
    }
};

class Hfx : public ::testing::Test {
protected:
    SoftStateSaver saved;
    HfxSaver hfx_saved;
    void SetUp() override {
        gfx_soft_build_texel16_tables();
        for (s32& o : gfx_soft_switches.option) o = 1;
        gfx_soft_switches.halfwater = 1;
        gfx_soft_switches.pld = 0;
        gfx_soft_switches.scalarstat = 0;
        gfx_soft_batch_queues = 0;
        gfx_soft_pick.on = 0;
        gfx_soft_hfx.active = 0;
    }
};

// ---------------------------------------------------------------------------
// Composition of one target pixel

TEST_F(Hfx, ComposePixelRule) {
    const struct {
        const char* name;
        u32 sample;        // all four layer samples
        u16 layer_depth;   // all four
        u32 target;
        u16 scene_depth;
        u32 want;
    } cases[] = {
        {"over black", 0x80800000u, 100, 0xFF000000u, 200, 0xFF800000u},
        {"over white", 0x80800000u, 100, 0xFFFFFFFFu, 200, 0xFFFF7F7Fu},
        {"16 behind: composed", 0x80800000u, 216, 0xFF000000u, 200, 0xFF800000u},
        {"17 behind: not", 0x80800000u, 217, 0xFF000000u, 200, 0xFF000000u},
        {"far scene: always", 0x80800000u, 0xFFFF, 0xFF000000u, 0xFFEF, 0xFF800000u},
        {"empty samples", 0u, 0, 0xFF123456u, 0xFFFF, 0xFF123456u},
        {"opaque", 0xFF204060u, 0, 0xFFFFFFFFu, 0xFFFF, 0xFF204060u},
    };
    for (const auto& c : cases) {
        u32 r0[2] = {c.sample, c.sample}, r1[2] = {c.sample, c.sample};
        u16 d0[2] = {c.layer_depth, c.layer_depth}, d1[2] = {c.layer_depth, c.layer_depth};
        u32 row[4] = {c.target, c.target, c.target, c.target};
        u16 depth[4] = {c.scene_depth, c.scene_depth, c.scene_depth, c.scene_depth};
        gfx_soft_hfx_compose_pixel(row, depth, 1, r0, r1, d0, d1, 2);
        EXPECT_EQ(row[1], c.want) << c.name;
        EXPECT_EQ(row[0], c.target) << c.name;
    }
    // 9:3:3:1 toward the nearer neighbours, rounded: an odd column takes the
    // next layer column, an even one the previous.
    u32 r0[3] = {0x10000000u, 0x20000000u, 0x40000000u}, r1[3] = {0x10000000u, 0x20000000u, 0x40000000u};
    u16 d[3] = {0, 0, 0};
    u32 row[6] = {};
    u16 depth[6] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    for (s32 x = 0; x < 6; x++) gfx_soft_hfx_compose_pixel(row, depth, x, r0, r1, d, d, 3);
    const u32 a[6] = {0x10, 0x10 * 3 / 4 + 0x20 / 4, 0x20 * 3 / 4 + 0x10 / 4, (12 * 0x20 + 4 * 0x40 + 8) >> 4,
                      (12 * 0x40 + 4 * 0x20 + 8) >> 4, 0x40};
    for (s32 x = 0; x < 6; x++) EXPECT_EQ(row[x] >> 24, 0xFFu) << x;
    for (s32 x = 0; x < 6; x++)
        EXPECT_EQ(row[x] & 0xFFFFFF, 0u) << x << " alpha " << a[x];  // black stays black
}

// The cell rows composed eight pixels at a time give the one-pixel rule's
// pixels, on random layers, depths and pictures, with empty groups, a layer
// edge inside a cell and an odd target.
TEST_F(Hfx, GroupsComposeAsThePixelRule) {
    const s32 TW = 75, TH = 37;
    std::vector<u32> picture(TW * TH), want;
    std::vector<u16> scene(TW * TH);
    u32 seed = 12345;
    auto rnd = [&]() { return seed = seed * 1664525u + 1013904223u; };
    for (s32 i = 0; i < TW * TH; i++) {
        picture[i] = rnd();
        scene[i] = (u16)(rnd() >> 16);
    }
    ASSERT_EQ(gfx_soft_hfx_alloc(TW, TH), 1);
    HalfResLayer& L = gfx_soft_hfx;
    const s32 hw = L.half_width, hh = L.half_height;
    for (s32 i = 0; i < hw * hh; i++) {
        const u32 r = rnd();
        // Empty runs, transparent pixels and premultiplied ones.
        const u32 a = (r >> 24) % 3 == 0 ? 0 : r >> 24;
        const u32 c = (r & 0xFF) * a / 255 | ((r >> 8) & 0xFF) * a / 255 << 8 | ((r >> 16) & 0xFF) * a / 255 << 16;
        L.colour[i] = (i / 5) % 4 == 0 ? 0u : (c | a << 24);
        L.layer_depth[i] = (u16)(rnd() >> 16);
    }
    want = picture;
    for (s32 y = 0; y < TH; y++) {
        const s32 hy = y >> 1, ny = (y & 1) ? std::min(hy + 1, hh - 1) : std::max(hy - 1, 0);
        for (s32 x = 0; x < TW; x++)
            gfx_soft_hfx_compose_pixel(&want[y * TW], &scene[y * TW], x, L.colour + hy * hw,
                                       L.colour + ny * hw, L.layer_depth + hy * hw, L.layer_depth + ny * hw, hw);
    }
    L.target_colour = picture.data();
    L.target_depth = scene.data();
    L.target_width = TW;
    L.target_height = TH;
    L.box_x0 = L.box_y0 = 0;
    L.box_x1 = L.cells_per_row;
    L.box_y1 = (hh + 7) / 8;
    memset(L.cell_map, 1, (size_t)L.cells_per_row * L.box_y1);
    gfx_soft_hfx_compose_rows(0, L.box_y1);
    for (s32 i = 0; i < TW * TH; i++) ASSERT_EQ(picture[i], want[i]) << "pixel " << i % TW << "," << i / TW;
    memset(L.cell_map, 0, (size_t)L.cells_per_row * L.box_y1);
    L.box_x1 = L.box_y1 = 0;
}

// A 321 x 241 target: a layer of 161 x 121 in 21 x 16 cells; the last
// column and row compose from the layer's last with the one before.
TEST_F(Hfx, OddTargetGeometry) {
    ASSERT_EQ(gfx_soft_hfx_alloc(321, 241), 1);
    EXPECT_EQ(gfx_soft_hfx.half_width, 161);
    EXPECT_EQ(gfx_soft_hfx.half_height, 121);
    EXPECT_EQ(gfx_soft_hfx.cells_per_row, 21);
    for (s32 i = 0; i < 161 * 121; i++) ASSERT_EQ(gfx_soft_hfx.layer_depth[i], 0xFFFF);
    std::vector<u32> layer(161, 0);
    std::vector<u16> ld(161, 0);
    layer[160] = 0xF0000000u;
    layer[159] = 0x10000000u;
    u32 row[321] = {};
    u16 depth[321];
    for (u16& z : depth) z = 0xFFFF;
    gfx_soft_hfx_compose_pixel(row, depth, 320, layer.data(), layer.data(), ld.data(), ld.data(), 161);
    EXPECT_EQ(row[320], 0xFF000000u);  // black under any alpha
    // The alpha that went into it: (12 * 0xF0 + 4 * 0x10 + 8) >> 4 = 0xB8,
    // seen over white as what is left of it.
    for (u32& p : row) p = 0xFFFFFFFFu;
    gfx_soft_hfx_compose_pixel(row, depth, 320, layer.data(), layer.data(), ld.data(), ld.data(), 161);
    EXPECT_EQ(row[320] & 255, (u32)d255((255 - 0xB8) * 255));
}

// ---------------------------------------------------------------------------
// The water span functions against a per-pixel reference written from the
// rules, over the texel modes, the combine modes, the detail texture, fog,
// one and two blends, the threshold, the depth test and the depth start.

s32 ref_sat(float x) {
    if (x != x) return 0;
    if (x >= 2147483648.0f) return 0x7FFFFFFF;
    if (x < -2147483648.0f) return (s32)0x80000000;
    return (s32)x;
}
s32 ref_coord(float x) { return (s32)((x > 16000.0f ? 16000.0f : x < -16000.0f ? -16000.0f : x) * 65536.0f); }

u32 ref_fetch(const void* texels, bool narrow, s32 i) {
    return narrow ? widen16(((const u16*)texels)[i]) : ((const u32*)texels)[i];
}

Lanes ref_bilerp(const void* texels, bool narrow, s32 width, s32 height, s32 cs, s32 ct, s32 ms,
                 s32 mt, bool by_mask, s32 S, s32 T) {
    const s32 bs = S - 0x8000, bt = T - 0x8000;
    const s32 i = bs >> 16, j = bt >> 16, fs = (bs >> 8) & 255, ft = (bt >> 8) & 255;
    s32 c0, c1, r0, r1;
    if (by_mask) {
        c0 = i & ms, c1 = (i + 1) & ms, r0 = j & mt, r1 = (j + 1) & mt;
    } else {
        c0 = ref_wrap(i, width, cs, ms), c1 = ref_wrap(i + 1, width, cs, ms);
        r0 = ref_wrap(j, height, ct, mt), r1 = ref_wrap(j + 1, height, ct, mt);
    }
    const Lanes a = from_word(ref_fetch(texels, narrow, r0 * width + c0));
    const Lanes b = from_word(ref_fetch(texels, narrow, r0 * width + c1));
    const Lanes c = from_word(ref_fetch(texels, narrow, r1 * width + c0));
    const Lanes d = from_word(ref_fetch(texels, narrow, r1 * width + c1));
    Lanes o;
    for (int k = 0; k < 4; k++) {
        const s32 top = (a.v[k] * 256 + (b.v[k] - a.v[k]) * fs) >> 8;
        const s32 bottom = (c.v[k] * 256 + (d.v[k] - c.v[k]) * fs) >> 8;
        o.v[k] = (top * 256 + (bottom - top) * ft) >> 8;
    }
    return o;
}

void ref_water(const SpanSetupWater& w, bool fast, u32* colour, const u16* scene, u16* ldepth,
               s32 n, const float* v) {
    const SpanSetup& p = w.base;
    float z = v[0], sq = v[5], tq = v[6], q = v[7], iw = v[8];
    float sh[4] = {v[3], v[2], v[1], v[4]};
    const float grad[4] = {p.db_dx, p.dg_dx, p.dr_dx, p.da_dx};
    const u8 combine = fast ? 0 : w.hfx_combine;
    u8 mode = fast ? 0 : w.hfx_texel_mode;
    if (p.detail_on) mode = 0;
    const s32 m = p.fog_mode;
    while (n > 0) {
        const s32 r = n < 16 ? n : 16;
        const float rf = (float)r;
        s32 Z = ref_sat((z < -8.0f ? -8.0f : z > 2.0f ? 2.0f : z) * 16776960.0f);
        if ((z < -1.0f || z > 2.0f) && gfx_soft_nearw_enabled()) Z = gfx_soft_clamp_step(r, p.dz_dx_fixed, z, p.dz_dx);
        const float q1 = q + rf * p.dq_dx;
        const float w1 = q1 > 1e-12f ? 1.0f / q1 : 0.0f;
        float s0 = sq, ds = p.dsq_dx, t0 = tq, dt = p.dtq_dx;
        if (p.perspective) {
            s0 = sq * iw;
            t0 = tq * iw;
            const float s1 = (sq + rf * p.dsq_dx) * w1, t1 = (tq + rf * p.dtq_dx) * w1;
            ds = r == 16 ? (s1 - s0) * 0.0625f : (s1 - s0) / rf;
            dt = r == 16 ? (t1 - t0) * 0.0625f : (t1 - t0) / rf;
        }
        s32 S = ref_coord(s0 * p.tex_width_f), dS = ref_coord(ds * p.tex_width_f);
        s32 T = ref_coord(t0 * p.tex_height_f), dT = ref_coord(dt * p.tex_height_f);
        s32 acc[4], step[4];
        for (int k = 0; k < 4; k++) {
            if (p.perspective && p.shade_perspective) {
                const float a = sh[k] * iw, b = (sh[k] + rf * grad[k]) * w1;
                acc[k] = ref_sat(a * 65536.0f);
                step[k] = ref_sat((r == 16 ? (b - a) * 0.0625f : (b - a) / rf) * 65536.0f);
            } else {
                acc[k] = ref_sat(sh[k] * 65536.0f);
                step[k] = p.dcolour_dx_fixed[k];
            }
        }
        for (s32 i = 0; i < r; i++) {
            const s32 zd = (Z >> 8) < 0 ? 0 : (Z >> 8) > 65535 ? 65535 : (Z >> 8);
            if (scene[i] >= zd) {
                Lanes Sv;
                for (int k = 0; k < 4; k++) {
                    const s32 x = acc[k] >> 16;
                    Sv.v[k] = x < 0 ? 0 : x > 255 ? 255 : x;
                }
                Lanes Tv = {};
                const bool narrow = mode & 1;
                if (combine != 3) {
                    if (mode >= 4) {
                        Tv = from_word(ref_fetch(p.texels, narrow,
                                                 ref_wrap(T >> 16, p.tex_height, p.clamp_t, p.mask_t) * p.tex_width +
                                                     ref_wrap(S >> 16, p.tex_width, p.clamp_s, p.mask_s)));
                    } else {
                        Tv = ref_bilerp(p.texels, narrow, p.tex_width, p.tex_height, p.clamp_s, p.clamp_t,
                                        p.mask_s, p.mask_t, mode < 2, S, T);
                    }
                    if (p.detail_on) {
                        const s32 s2 = (s32)((((u32)(S >> p.detail_shift[1]) << p.detail_shift[0]) + (u32)p.detail_offset[0]) & (u32)p.detail_limit[0]);
                        const s32 t2 = (s32)((((u32)(T >> p.detail_shift[3]) << p.detail_shift[2]) + (u32)p.detail_offset[1]) & (u32)p.detail_limit[1]);
                        const Lanes T1 = ref_bilerp(p.detail_texels, false, p.detail_width, 0, 0, 0,
                                                    p.detail_mask_s, p.detail_mask_t, true, s2, t2);
                        for (int k = 0; k < 4; k++)
                            Tv.v[k] = (Tv.v[k] * p.detail_factor_inv[k] + T1.v[k] * p.detail_factor[k] + 128) >> 8;
                    }
                }
                Lanes C;
                for (int k = 0; k < 4; k++) {
                    const s32 K = w.hfx_lerp_colour[k], s = Sv.v[k], t = Tv.v[k];
                    switch (combine) {
                    case 0: C.v[k] = d255(s * t); break;
                    case 1: C.v[k] = K + d255((s > K ? s - K : 0) * t) - d255((K > s ? K - s : 0) * t); break;
                    case 2: C.v[k] = t; break;
                    case 3: C.v[k] = s; break;
                    default: C.v[k] = s + t > 255 ? 255 : s + t; break;
                    }
                }
                if (fast || p.coverage_level <= m) {
                    if (fast || p.fog_on)
                        for (int k = 0; k < 3; k++) C.v[k] = d255(C.v[k] * (255 - Sv.v[3]) + p.fog_colour[k] * Sv.v[3]);
                    C.v[3] = 255;
                    const Lanes P = from_word(colour[i]);
                    Lanes X;
                    for (int k = 0; k < 4; k++) X.v[k] = d255(C.v[k] * m + P.v[k] * (255 - m));
                    if (p.fog_blend)
                        for (int k = 0; k < 4; k++) X.v[k] = d255(C.v[k] * m + X.v[k] * (255 - m));
                    colour[i] = (u32)X.v[0] | (u32)X.v[1] << 8 | (u32)X.v[2] << 16 | (u32)X.v[3] << 24;
                    if (ldepth[i] > zd) ldepth[i] = (u16)zd;
                }
            }
            Z = (s32)((u32)Z + (u32)p.dz_dx_fixed);
            S = (s32)((u32)S + (u32)dS);
            T = (s32)((u32)T + (u32)dT);
            for (int k = 0; k < 4; k++) acc[k] = (s32)((u32)acc[k] + (u32)step[k]);
        }
        z += rf * p.dz_dx;
        for (int k = 0; k < 4; k++) sh[k] += rf * grad[k];
        sq += rf * p.dsq_dx;
        tq += rf * p.dtq_dx;
        q = q1;
        iw = w1;
        colour += r;
        scene += r;
        ldepth += r;
        n -= r;
    }
}

u32 wtex32[16 * 16];
u16 wtex16[48 * 16];
u32 wdetail[8 * 8];

struct SpanCase {
    const char* name;
    u8 mode;        // texel mode
    u8 combine;
    u8 twice;
    u8 detail;
    s32 m;
    s32 coverage;   // coverage level
    float z;
    u8 perspective;
    float dz = 0.0007f;  // depth step per pixel
};

SpanSetupWater span_setup(const SpanCase& c, u8 fog) {
    SpanSetupWater w = {};
    SpanSetup& p = w.base;
    const bool narrow = c.mode & 1;
    const bool general = c.mode >= 2;
    p.texels = narrow ? (const void*)wtex16 : (const void*)wtex32;
    p.tex_width = narrow && general ? 48 : 16;
    p.tex_height = 16;
    p.clamp_s = c.mode == 3 || c.mode == 5;
    p.clamp_t = c.mode == 3;
    p.mask_s = p.tex_width == 16 ? 15 : -1;
    p.mask_t = 15;
    p.texels16 = narrow;
    p.tex_width_f = (float)p.tex_width;
    p.tex_height_f = 16.0f;
    p.perspective = c.perspective;
    p.shade_perspective = c.perspective;
    p.dq_dx = c.perspective ? -0.013f : 0.0f;
    p.dsq_dx = 0.071f;
    p.dtq_dx = -0.043f;
    p.dz_dx = c.dz;
    p.dz_dx_fixed = (s32)(c.dz * 16776960.0f);
    p.dr_dx = 2.5f;
    p.dg_dx = -1.5f;
    p.db_dx = 0.75f;
    p.da_dx = 1.25f;
    for (int k = 0; k < 4; k++) p.dcolour_dx_fixed[k] = (s32)((k == 0 ? 0.75f : k == 1 ? -1.5f : k == 2 ? 2.5f : 1.25f) * 65536.0f);
    p.coverage_level = c.coverage;
    p.fog_mode = c.m;
    p.fog_on = fog;
    p.fog_blend = c.twice;
    p.fog_colour[0] = 30;
    p.fog_colour[1] = 140;
    p.fog_colour[2] = 220;
    if (c.detail) {
        p.detail_on = 1;
        p.detail_texels = wdetail;
        p.detail_width = 8;
        p.detail_mask_s = p.detail_mask_t = 7;
        p.detail_shift[0] = 1;  // s left
        p.detail_shift[3] = 1;  // t right
        p.detail_limit[0] = p.detail_limit[1] = (8 << 16) - 1;
        p.detail_offset[0] = 0x18000;
        p.detail_offset[1] = 0x4000;
        const u16 f[4] = {64, 128, 200, 256};
        for (int k = 0; k < 4; k++) {
            p.detail_factor[k] = f[k];
            p.detail_factor_inv[k] = (u16)(256 - f[k]);
        }
    }
    w.hfx_lerp_colour[0] = 90;
    w.hfx_lerp_colour[1] = 10;
    w.hfx_lerp_colour[2] = 200;
    w.hfx_combine = c.combine;
    w.hfx_texel_mode = c.mode;
    return w;
}

TEST_F(Hfx, WaterSpansMatchTheReference) {
    for (u32 i = 0; i < 16 * 16; i++) wtex32[i] = i * 0x9E3779B9u;
    for (u32 i = 0; i < 48 * 16; i++) wtex16[i] = (u16)(i * 0x2F1Bu);
    for (u32 i = 0; i < 8 * 8; i++) wdetail[i] = i * 0x85EBCA6Bu;
    const SpanCase cases[] = {
        // name                    mode comb 2x det  m   cov  z     persp  dz
        {"fast",                   0,   0,   0,  0,  140, 8,  0.4f,  1},
        {"fast twice",             0,   0,   1,  0,  140, 8,  0.4f,  1},
        {"fast detail",            0,   0,   0,  1,  200, 8,  0.4f,  1},
        {"fast detail twice",      0,   0,   1,  1,  200, 8,  0.4f,  1},
        {"wrap 32, lerp, twice",   0,   1,   1,  0,  160, 8,  0.4f,  1},
        {"wrap 16-bit",            1,   0,   0,  0,  255, 8,  0.4f,  1},
        {"general 32",             2,   1,   0,  0,  100, 8,  0.4f,  0},
        {"general 16 clamped",     3,   2,   1,  0,  100, 8,  0.4f,  1},
        {"nearest 32",             4,   4,   0,  0,  180, 8,  0.4f,  1},
        {"nearest 16, 48 wide",    5,   0,   0,  0,  180, 8,  0.4f,  0},
        {"shade only",             4,   3,   0,  0,  77,  8,  0.4f,  1},
        {"detail, general mode",   2,   1,   0,  1,  120, 8,  0.4f,  1},
        {"below threshold",        2,   0,   0,  0,  84,  85, 0.4f,  1},
        {"z -3",                   0,   0,   0,  0,  140, 8,  -3.0f, 1},
        {"z 2.5",                  2,   0,   0,  0,  140, 8,  2.5f,  1},
        // Depth starts below 0 that cross it inside the run: inside [-1, 2],
        // and outside it (the near-w guard's start when ZUL_NEARW is on).
        {"z -0.01 crossing 0",     2,   0,   0,  0,  140, 8,  -0.01f, 1},
        {"z -1.2 crossing 0",      3,   1,   0,  0,  140, 8,  -1.2f, 1,     0.05f},
    };
    ASSERT_EQ(gfx_soft_hfx_alloc(80, 4), 1);
    HalfResLayer& L = gfx_soft_hfx;
    std::map<std::string, s32> drawn;  // layer pixels written per case
    const float start[9] = {0.0f, 180.0f, 60.0f, 20.0f, 90.0f, 0.3f, 0.7f, 1.1f, 1.0f / 1.1f};
    // Every case with fog off and on: the general form has a loop of each.
    for (const SpanCase& c : cases)
        for (u8 fog = 0; fog < 2; fog++)
        for (int nearw = 0; nearw < 2; nearw++)
            for (s32 n : {1, 7, 16, 37}) {
                if (nearw == 0) setenv("ZUL_NEARW", "0", 1);
                else unsetenv("ZUL_NEARW");
                gfx_soft_read_nearw();
                const SpanSetupWater w = span_setup(c, fog);
                float v[9];
                memcpy(v, start, sizeof v);
                v[0] = c.z;
                for (s32 i = 0; i < 40; i++) {
                    L.colour[i] = i % 5 == 0 ? 0u : 0x20406080u + (u32)i * 0x01010101u;
                    L.layer_depth[i] = (u16)(0x6000 + i * 0x200);
                    // Some pixels nearer than the water, some equal.
                    L.scene_depth[i] = i % 7 == 3 ? 0x1000 : i % 7 == 4 ? 0x6666 : 0xFFFF;
                }
                std::vector<u32> want(L.colour, L.colour + 40);
                std::vector<u16> want_depth(L.layer_depth, L.layer_depth + 40);
                const std::vector<u32> colour_before = want;
                const bool fast = c.mode == 0 && c.combine == 0;
                ref_water(w, fast, want.data() + 1, L.scene_depth + 1, want_depth.data() + 1, n, v);
                (fast ? gfx_soft_span_hfx_water_fast : gfx_soft_span_hfx_water)(
                    &w.base, L.colour + 1, L.scene_depth + 1, n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
                for (s32 i = 1; i <= n; i++) drawn[c.name] += L.colour[i] != colour_before[i];
                for (s32 i = 0; i < 40; i++) {
                    ASSERT_EQ(L.colour[i], want[i]) << c.name << " fog " << (int)fog << " nearw " << nearw << " n " << n << " pixel " << i;
                    ASSERT_EQ(L.layer_depth[i], want_depth[i]) << c.name << " fog " << (int)fog << " nearw " << nearw << " n " << n << " pixel " << i;
                }
            }
    unsetenv("ZUL_NEARW");
    gfx_soft_read_nearw();
    for (const SpanCase& c : cases)
        if (c.coverage > c.m) EXPECT_EQ(drawn[c.name], 0) << c.name;
        else EXPECT_GT(drawn[c.name], 20) << c.name;
}

// The depth start is z limited to [-8, 2]: z = -3 starts at -3 (not -8) x
// 16776960, so with a step of one depth range a pixel, pixel 3 has depth 0
// and pixel 4 the farthest; z = 2.5 starts at 2 x 16776960 (saturated to
// 0xFFFF) with ZUL_NEARW "0".
TEST_F(Hfx, WaterDepthStartIsLimited) {
    ASSERT_EQ(gfx_soft_hfx_alloc(32, 2), 1);
    HalfResLayer& L = gfx_soft_hfx;
    setenv("ZUL_NEARW", "0", 1);
    gfx_soft_read_nearw();
    SpanCase c = {"", 4, 3, 0, 0, 255, 8, -3.0f, 0};
    SpanSetupWater w = span_setup(c, 0);
    w.base.dz_dx = 1.0f;
    w.base.dz_dx_fixed = 16776960;
    for (s32 i = 0; i < 16; i++) {
        L.colour[i] = 0;
        L.layer_depth[i] = 0xFFFF;
        L.scene_depth[i] = 0x8000;
    }
    gfx_soft_span_hfx_water(&w.base, L.colour, L.scene_depth, 10, -3.0f, 10, 20, 30, 0, 0, 0, 1, 1);
    for (s32 i = 0; i < 10; i++) EXPECT_EQ(L.layer_depth[i], i <= 3 ? 0 : 0xFFFF) << i;
    L.scene_depth[0] = 0xFFFF;
    w.base.dz_dx_fixed = 0;
    gfx_soft_span_hfx_water(&w.base, L.colour, L.scene_depth, 1, 2.5f, 10, 20, 30, 0, 0, 0, 1, 1);
    EXPECT_EQ(L.layer_depth[0], 0);  // unchanged: 0xFFFF is not nearer than 0
    L.layer_depth[0] = 0xFFFF;
    L.colour[0] = 0;
    gfx_soft_span_hfx_water(&w.base, L.colour, L.scene_depth, 1, 2.5f, 10, 20, 30, 0, 0, 0, 1, 1);
    EXPECT_EQ(L.colour[0], 0xFF0A141Eu);  // drawn: the scene's 0xFFFF equals the water's
    unsetenv("ZUL_NEARW");
    gfx_soft_read_nearw();
}

// The row walk of the special walkers with edge values that are NaN or far
// off: the crossing columns are converted with saturation (NaN to 0) and held
// to +-1000000, so every row gets a defined run or none. Edge i's weight at
// column x is c_i + x d_i (b = 0, scale 1, x_min 0, x_end 10).
TEST(EffectRow, FarOffAndNaNEdgesGiveADefinedRun) {
    const float nan = __builtin_nanf(""), inf = __builtin_inff();
    const struct {
        const char* what;
        float c[3], d[3];
        bool drawn;
        s32 x, n;
    } cases[] = {
        {"plain: 2.5 <= x <= 7.5", {-2.5f, 7.5f, 1.0f}, {1, -1, 0}, true, 3, 5},
        {"NaN right edge", {-2.5f, nan, 1.0f}, {1, -1, 0}, false, 0, 0},
        {"NaN crossing of a left edge", {-inf, 7.5f, 1.0f}, {inf, -1, 0}, false, 0, 0},
        {"left edge crossing far right", {-1e20f, 7.5f, 1.0f}, {1e-20f, -1, 0}, false, 0, 0},
        {"right edge crossing far right", {-2.5f, 1e20f, 1.0f}, {1, -1e-20f, 0}, true, 3, 7},
        {"right edge crossing far left", {-2.5f, -1e20f, 1.0f}, {1, -1, 0}, false, 0, 0},
    };
    for (const auto& c : cases) {
        SoftEffectTriangle tri = {};
        float* edges[3] = {tri.edge0, tri.edge1, tri.edge2};
        for (int i = 0; i < 3; i++) {
            edges[i][0] = c.c[i];
            tri.edge_step[i] = c.d[i];
        }
        tri.scale = 1.0f;
        tri.x_end = 10;
        tri.y_end = 1;
        SoftEffectRun run = {};
        ASSERT_EQ(c.drawn, gfx_soft_effect_row(&tri, 0, &run)) << c.what;
        if (!c.drawn) continue;
        EXPECT_EQ(c.x, run.x) << c.what;
        EXPECT_EQ(c.n, run.n) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Water through the setup

const s32 W = 64, H = 48;
u32 colour[W * H];
u16 depth[W * H];
u8 crack[W * H];
u32 tex32[16 * 16];
u16 tex16[48 * 16];

BatchVertex wv(float x, float y, u8 alpha = 0) {
    return BatchVertex{x / 16.0f, y / 16.0f, 200, 100, 50, alpha, x, y, 0.5f, 1.0f};
}

struct WaterCase {
    const char* name;
    u32 cc_id;
    u8 textured;
    u8 texels16;
    s32 tex_width;
    u8 clamp;
    u8 shade_lerp;
    u8 hint;
    s32 m;          // fog mode: the blend weight
    u8 alpha;       // vertex alpha: the fog factor
    u8 twice;       // blend-twice triangle
};

class Water : public Hfx {
protected:
    SoftShaderRecord rec;
    void start(const WaterCase& c) {
        for (s32 i = 0; i < W * H; i++) {
            colour[i] = 0xFF306090u;
            depth[i] = 0xFFFF;
        }
        memset(crack, 0, sizeof crack);
        gfx_soft_current = soft_test_target(colour, depth, W, H);
        gfx_soft_current.overlay_colour = colour;
        gfx_soft_current.crack_map = crack;
        gfx_soft_frame.crack_size = sizeof crack;
        for (u32& t : tex32) t = 0xFF80C0FFu;               // blue 255, green 192, red 128
        for (u16& t : tex16) t = 0x8000;                    // opaque black
        rec = record_for(c.cc_id);
        gfx_soft_current_shader = &rec;
        soft_test_texture(9, c.texels16 ? (void*)tex16 : (void*)tex32, c.tex_width, 16, c.texels16).clamp_s = c.clamp;
        gfx_soft_texture_slots.id[0] = c.textured ? 9 : 0;
        SoftDrawState d = soft_test_depth_state();
        d.depth_write = 0;
        d.use_alpha = 1;
        d.fog_on = 1;
        d.fog_mode = c.m;
        d.fog_r = 10;
        d.fog_g = 20;
        d.fog_b = 30;
        d.shade_lerp_on = c.shade_lerp;
        d.shade_lerp_r = 40;
        d.shade_lerp_g = 50;
        d.shade_lerp_b = 60;
        d.combiner_hint = c.hint;
        gfx_soft_draw_state = d;
        gfx_soft_blend_twice = c.twice;
        // Draws that no span pipeline takes: the water lean, alpha lean and
        // lerp kinds would keep them from the layer.
        gfx_soft_cmfga_switch = 0;
        gfx_soft_switches.option[GFX_SOFT_OPT_BIL64] = 0;
    }

    // One triangle whose right angle is (x0, y0) and whose long edge passes
    // through (x1, y1): it covers the rectangle with no inner edge (pixels
    // on an edge two triangles share would be blended by both).
    s32 draw_quad(float x0, float y0, float x1, float y1, u8 alpha) {
        const BatchVertex v[3] = {wv(x0, y0, alpha), wv(2 * x1 - x0, y0, alpha),
                                  wv(x0, 2 * y1 - y0, alpha)};
        return gfx_soft_setup_triangle(&v[0], &v[1], &v[2]);
    }
};

// The flat water pixel by the rules: combine, fog by the shade's alpha,
// alpha 255, blended over a cleared layer pixel once or twice, then composed
// over the target.
u32 water_reference(const WaterCase& c, u32 target) {
    const s32 S[4] = {50, 100, 200, c.alpha};
    s32 T[4] = {255, 192, 128, 255};
    if (c.texels16) T[0] = T[1] = T[2] = 0;
    const s32 K[3] = {60, 50, 40}, F[3] = {30, 20, 10};
    s32 C[4];
    for (int k = 0; k < 3; k++) {
        if (!c.textured) C[k] = S[k];
        else if (c.cc_id == (5u | 5u << 12)) C[k] = T[k];
        else if (c.shade_lerp) C[k] = K[k] + d255((S[k] > K[k] ? S[k] - K[k] : 0) * T[k]) - d255((K[k] > S[k] ? K[k] - S[k] : 0) * T[k]);
        else if (c.hint) C[k] = T[k] + S[k] > 255 ? 255 : T[k] + S[k];
        else C[k] = d255(S[k] * T[k]);
        C[k] = d255(C[k] * (255 - c.alpha) + F[k] * c.alpha);
    }
    C[3] = 255;
    s32 X[4];
    for (int k = 0; k < 4; k++) {
        X[k] = d255(C[k] * c.m);
        if (c.twice) X[k] = d255(C[k] * c.m + X[k] * (255 - c.m));
    }
    const Lanes P = from_word(target);
    Lanes out;
    for (int k = 0; k < 3; k++) {
        const s32 o = X[k] + d255((255 - X[3]) * P.v[k]);
        out.v[k] = o > 255 ? 255 : o;
    }
    out.v[3] = 255;
    return to_pixel(out);
}

const u32 TEXEL_ONLY = 5 | 5 << 12;

TEST_F(Water, FlatWaterIsComposedByTheRules) {
    const WaterCase cases[] = {
        // name                cc_id              tex 16  w  cl lerp hint  m  alpha twice
        {"modulate (fast)",    TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  0,  128, 0,   0},
        {"modulate, fogged",   TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  0,  128, 100, 0},
        {"modulate, opaque",   TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  0,  255, 0,   0},
        {"blended twice",      TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  0,  128, 0,   1},
        {"texel only",         TEXEL_ONLY,        1, 0, 16, 0, 0,  0,  200, 30,  0},
        {"shade lerp",         TEXEL_TIMES_CONST, 1, 0, 16, 0, 1,  0,  160, 0,   0},
        {"combiner hint",      TEXEL_TIMES_CONST, 1, 0, 16, 0, 0,  1,  90,  0,   0},
        {"untextured",         CONST_ONLY,        0, 0, 16, 0, 0,  0,  128, 50,  0},
        {"48 wide",            TEXEL_TIMES_CONST, 1, 0, 48, 0, 0,  0,  128, 0,   0},
    };
    for (const WaterCase& c : cases) {
        start(c);
        const u64 fragments = gfx_soft_fragments;
        const s32 drawn = draw_quad(4, 4, 60, 44, c.alpha);
        EXPECT_EQ(gfx_soft_fragments - fragments, (u64)(drawn > 0 ? drawn : 0)) << c.name << ": counted once";
        // A texture of a size that is no power of two is no candidate: drawn
        // at full resolution.
        if (c.tex_width == 48) {
            EXPECT_EQ(gfx_soft_hfx.active, 0) << c.name;
            gfx_soft_blend_twice = 0;
            continue;
        }
        ASSERT_EQ(gfx_soft_hfx.active, 1) << c.name;
        EXPECT_EQ(gfx_soft_blend_twice_taken, c.twice) << c.name;
        EXPECT_GT(drawn, 500) << c.name;   // about a quarter of the target
        EXPECT_LT(drawn, 800) << c.name;
        EXPECT_EQ(colour[20 * W + 30], 0xFF306090u) << c.name << ": drawn only at the resolve";
        // One layer pixel: premultiplied, alpha m (or the twice-blended alpha).
        const u32 lp = gfx_soft_hfx.colour[10 * gfx_soft_hfx.half_width + 15];
        const u32 want_alpha = c.twice ? (u32)d255(255 * c.m + c.m * (255 - c.m)) : (u32)c.m;
        EXPECT_EQ(lp >> 24, want_alpha) << c.name;
        EXPECT_EQ(gfx_soft_hfx.layer_depth[10 * gfx_soft_hfx.half_width + 15], 0x7FFF) << c.name;
        // The crack map is marked over the water at full resolution.
        EXPECT_EQ(crack[20 * W + 30], 1) << c.name;
        EXPECT_EQ(crack[1 * W + 1], 0) << c.name;
        gfx_soft_drain(4798);
        EXPECT_EQ(gfx_soft_hfx.active, 0) << c.name;
        const u32 want = water_reference(c, 0xFF306090u);
        for (s32 y = 8; y < 40; y++)
            for (s32 x = 8; x < 56; x++)
                ASSERT_EQ(colour[y * W + x], want) << c.name << " at " << x << "," << y;
        EXPECT_EQ(colour[1 * W + 1], 0xFF306090u) << c.name;
        for (s32 i = 0; i < gfx_soft_hfx.half_width * gfx_soft_hfx.half_height; i++) {
            ASSERT_EQ(gfx_soft_hfx.colour[i], 0u) << c.name;
            ASSERT_EQ(gfx_soft_hfx.layer_depth[i], 0xFFFF) << c.name;
        }
        gfx_soft_blend_twice = 0;
    }
}

// Below the coverage threshold nothing is drawn (85 with option bit 26 and
// a weight of 84), through the fast span and the general one; the scene
// nearer than the water keeps it out.
TEST_F(Water, ThresholdAndDepthKeepTheWaterOut) {
    for (u32 cc : {TEXEL_TIMES_CONST | 1u << 26, TEXEL_ONLY | 1u << 26}) {
        start({"", cc, 1, 0, 16, 0, 0, 0, 84, 0, 0});
        draw_quad(4, 4, 60, 44, 0);
        for (s32 i = 0; i < gfx_soft_hfx.half_width * gfx_soft_hfx.half_height; i++)
            ASSERT_EQ(gfx_soft_hfx.colour[i], 0u) << cc;
        gfx_soft_drain(4798);
    }
    start({"", TEXEL_TIMES_CONST, 1, 0, 16, 0, 0, 0, 128, 0, 0});
    for (s32 y = 0; y < H; y++)
        for (s32 x = 0; x < W / 2; x++) depth[y * W + x] = 0x7FFF;  // equal: passes
    for (s32 y = 0; y < H; y++) depth[y * W + 16] = depth[y * W + 17] = 0x7FFE;  // nearer
    draw_quad(4, 4, 60, 44, 0);
    const s32 hw = gfx_soft_hfx.half_width;
    EXPECT_NE(gfx_soft_hfx.colour[10 * hw + 6], 0u);
    EXPECT_EQ(gfx_soft_hfx.colour[10 * hw + 8], 0u);
    EXPECT_EQ(gfx_soft_hfx.layer_depth[10 * hw + 8], 0xFFFF);
    gfx_soft_drain(4798);
}

// A full-resolution triangle over used cells composes the layer first; one
// beside them does not; another target composes the layer onto the old one.
TEST_F(Water, OverlapAndTargetChangeResolve) {
    const WaterCase c = {"", TEXEL_TIMES_CONST, 1, 0, 16, 0, 0, 0, 128, 0, 0};
    start(c);
    draw_quad(4, 4, 12, 12, 0);
    ASSERT_EQ(gfx_soft_hfx.active, 1);
    EXPECT_EQ(gfx_soft_hfx.box_x1, 2);  // cells of 16 target pixels, one layer pixel of margin
    SoftShaderRecord opaque = record_for(TEXEL_TIMES_CONST);
    gfx_soft_current_shader = &opaque;
    SoftDrawState d = soft_test_depth_state();
    gfx_soft_draw_state = d;
    const BatchVertex beside[3] = {wv(40, 30), wv(60, 30), wv(40, 46)};
    gfx_soft_setup_triangle(&beside[0], &beside[1], &beside[2]);
    EXPECT_EQ(gfx_soft_hfx.active, 1);
    const u32 before = colour[10 * W + 10];
    const BatchVertex over[3] = {wv(0, 0), wv(8, 0), wv(0, 8)};
    gfx_soft_setup_triangle(&over[0], &over[1], &over[2]);
    EXPECT_EQ(gfx_soft_hfx.active, 0);
    EXPECT_NE(colour[10 * W + 10], before);  // the water landed

    // Target change.
    start(c);
    draw_quad(4, 4, 20, 20, 0);
    static u32 other[32 * 32];
    static u16 other_depth[32 * 32];
    for (u16& z : other_depth) z = 0xFFFF;
    gfx_soft_current = soft_test_target(other, other_depth, 32, 32);
    const u32 old_before = colour[10 * W + 10];
    gfx_soft_draw_state.fog_on = 1;
    draw_quad(2, 2, 10, 10, 0);
    EXPECT_NE(colour[10 * W + 10], old_before);
    EXPECT_EQ(gfx_soft_hfx.target_colour, other);
    EXPECT_EQ(gfx_soft_hfx.half_width, 16);
    gfx_soft_drain(4798);
}

// Water of a draw state that records edge pixels (option bit 26, edge mode)
// goes to the layer, whose water walker records none: the scene's edge list
// stays with the target, and the edge pixel recorded before the water is
// still filtered at the end of the scene.
TEST_F(Water, LayerDrawLeavesTheScenesEdgeList) {
    start({"", TEXEL_TIMES_CONST | 1u << 26, 1, 0, 16, 0, 0, 0, 128, 0, 0});
    static u8 marks[W * H];
    gfx_soft_frame.edge_marks = marks;
    gfx_soft_frame.edge_marks_size = sizeof marks;
    gfx_soft_draw_state.edge_mode = 1;
    gfx_soft_frame_edges.count = 0;
    gfx_soft_edge_list_use(colour);
    colour[1 * W + 1] = 0x00306090u;  // a scene edge pixel, partly covered
    gfx_soft_record_edge_pixel(&colour[1 * W + 1], 200, 0xFFFF);
    draw_quad(4, 4, 60, 44, 0);
    ASSERT_EQ(gfx_soft_hfx.active, 1);
    EXPECT_EQ(gfx_soft_edge_list_base, colour);
    EXPECT_EQ(gfx_soft_frame_edges.count, 1);
    gfx_soft_drain(4798);
    gfx_soft_vi_edge_filter();
    EXPECT_EQ(colour[1 * W + 1], 0xFF306090u);  // filtered: alpha 255
    gfx_soft_frame_edges.count = 0;
    gfx_soft_edge_list_base = nullptr;
}

// With ZUL_HALFWATER "0" water is drawn at full resolution.
TEST_F(Water, SwitchedOffDrawsAtFullResolution) {
    start({"", TEXEL_TIMES_CONST, 1, 0, 16, 0, 0, 0, 128, 0, 0});
    gfx_soft_switches.halfwater = 0;
    draw_quad(4, 4, 60, 44, 0);
    EXPECT_EQ(gfx_soft_hfx.active, 0);
    EXPECT_NE(colour[20 * W + 30], 0xFF306090u);
}

// The resolve shared with the worker (cell rows claimed from both ends)
// gives the picture of the caller alone.
TEST_F(Water, WorkerOnAndOffGiveTheSamePicture) {
    auto picture = [&]() {
        start({"", TEXEL_TIMES_CONST, 1, 0, 16, 0, 0, 0, 150, 40, 0});
        for (s32 i = 0; i < 16 * 16; i++) tex32[i] = 0xFF000000u | (u32)i * 0x010305u;
        for (s32 i = 0; i < W * H; i++) colour[i] = 0xFF000000u | (u32)i * 0x020101u;
        draw_quad(1, 1, 63, 47, 40);
        gfx_soft_drain(4798);
        u32 h = 2166136261u;
        for (u32 p : colour) h = (h ^ p) * 16777619u;
        char line[16];
        snprintf(line, sizeof line, "%08x", h);
        return std::string(line);
    };
    if (in_scenario("worker")) {
        port_fpu_enable_flush_to_zero();
        ASSERT_EQ(gfx_worker_start(), 1);
        printf("HASH %s\n", picture().c_str());
        return;
    }
    const std::string alone = picture();
    ChildResult r = run_scenario("Water.WorkerOnAndOffGiveTheSamePicture", "worker",
                                 {{"TAMSEL_THREADS", "", true}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("HASH " + alone), std::string::npos) << alone << "\n" << r.out;
}

}  // namespace
