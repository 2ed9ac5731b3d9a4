// Deferred sky: the run rasterisers against a per-pixel reference, the list's
// bookkeeping, and scenes whose sky drawn later only into uncovered pixels
// gives the picture of the sky drawn first, with the worker off and on.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_pipe_lean_frame.h"
#include "gfx/soft/soft_sky.h"
#include "gfx/soft/soft_sky_defer.h"
#include "gfx/soft/soft_worker.h"
#include "pixel_reference.h"
#include "port_fpu.h"
#include "shader_ids.h"
#include "soft_state.h"
#include "support/child.h"

namespace {

// ---------------------------------------------------------------------------
// Reference of one run, written from the rules: pieces of 16, one divide per
// piece, 16.16 positions biased by half a texel, the truncating filter.

s32 ref_fixed(float x) {
    if (x != x) return 0;
    if (x >= 2147483648.0f) return 0x7FFFFFFF;
    if (x < -2147483648.0f) return (s32)0x80000000;
    return (s32)x;
}

float ref_clamp16000(float x) { return x > 16000.0f ? 16000.0f : x < -16000.0f ? -16000.0f : x; }

u32 ref_texel(const SpanSetup& s, s32 col, s32 row) {
    const s32 i = row * s.tex_width + col;
    return s.texels16 ? widen16(((const u16*)s.texels)[i]) : ((const u32*)s.texels)[i];
}

Lanes ref_bilinear(const SpanSetup& s, s32 S, s32 T) {
    const s32 i = S >> 16, j = T >> 16, fs = (S >> 8) & 255, ft = (T >> 8) & 255;
    const bool wrap = !s.clamp_s && !s.clamp_t && s.mask_s >= 0 && s.mask_t >= 0;
    s32 c0, c1, r0, r1;
    if (wrap) {
        c0 = i & s.mask_s, c1 = (i + 1) & s.mask_s, r0 = j & s.mask_t, r1 = (j + 1) & s.mask_t;
    } else {
        c0 = ref_wrap(i, s.tex_width, s.clamp_s, s.mask_s);
        c1 = ref_wrap(i + 1, s.tex_width, s.clamp_s, s.mask_s);
        r0 = ref_wrap(j, s.tex_height, s.clamp_t, s.mask_t);
        r1 = ref_wrap(j + 1, s.tex_height, s.clamp_t, s.mask_t);
    }
    const Lanes a = from_word(ref_texel(s, c0, r0)), b = from_word(ref_texel(s, c1, r0));
    const Lanes c = from_word(ref_texel(s, c0, r1)), d = from_word(ref_texel(s, c1, r1));
    Lanes out;
    for (int k = 0; k < 4; k++) {
        const s32 top = (a.v[k] * 256 + (b.v[k] - a.v[k]) * fs) >> 8;
        const s32 bottom = (c.v[k] * 256 + (d.v[k] - c.v[k]) * fs) >> 8;
        out.v[k] = (top * 256 + (bottom - top) * ft) >> 8;
    }
    return out;
}

void ref_run(const SpanSetup& s, bool lerp, u32* colour, const u8* cover, const u16* depth, s32 n,
             const float* start, bool skip) {
    float sh[4] = {start[3], start[2], start[1], start[4]};
    const float grad[4] = {s.db_dx, s.dg_dx, s.dr_dx, s.da_dx};
    float sq = start[5], tq = start[6], q = start[7], w = start[8];
    auto covered = [&](s32 i) { return cover ? cover[i] != 0 : depth[i] != 0xFFFF; };
    while (n > 0) {
        const s32 m = n < 16 ? n : 16;
        const float mf = (float)m;
        const float q1 = q + mf * s.dq_dx;
        const float w1 = s.perspective && q1 > 1e-12f ? 1.0f / q1 : 0.0f;
        bool all = true;
        for (s32 i = 0; i < m; i++) all = all && covered(i);
        if (!(skip && all)) {
            float s0 = sq, ds = s.dsq_dx, t0 = tq, dt = s.dtq_dx;
            if (s.perspective) {
                s0 = sq * w;
                t0 = tq * w;
                const float s1 = (sq + mf * s.dsq_dx) * w1, t1 = (tq + mf * s.dtq_dx) * w1;
                ds = m == 16 ? (s1 - s0) * 0.0625f : (s1 - s0) / mf;
                dt = m == 16 ? (t1 - t0) * 0.0625f : (t1 - t0) / mf;
            }
            s32 S = (s32)(ref_clamp16000(s0 * s.tex_width_f) * 65536.0f) - 0x8000;
            const s32 dS = (s32)(ref_clamp16000(ds * s.tex_width_f) * 65536.0f);
            s32 T = (s32)(ref_clamp16000(t0 * s.tex_height_f) * 65536.0f) - 0x8000;
            const s32 dT = (s32)(ref_clamp16000(dt * s.tex_height_f) * 65536.0f);
            s32 acc[4], step[4];
            for (int k = 0; k < 4; k++) {
                if (s.perspective && s.shade_perspective) {
                    const float a = sh[k] * w, b = (sh[k] + mf * grad[k]) * w1;
                    acc[k] = ref_fixed(a * 65536.0f);
                    step[k] = ref_fixed((m == 16 ? (b - a) * 0.0625f : (b - a) / mf) * 65536.0f);
                } else {
                    acc[k] = ref_fixed(sh[k] * 65536.0f);
                    step[k] = s.dcolour_dx_fixed[k];
                }
            }
            for (s32 i = 0; i < m; i++) {
                if (!covered(i)) {
                    Lanes c = ref_bilinear(s, S, T);
                    if (lerp) {
                        for (int k = 0; k < 3; k++) {
                            s32 v = acc[k] >> 16;
                            v = v < 0 ? 0 : v > 255 ? 255 : v;
                            const s32 K = s.lerp_colour[k];
                            const s32 up = v > K ? v - K : 0, down = K > v ? K - v : 0;
                            c.v[k] = K + d255(up * c.v[k]) - d255(down * c.v[k]);
                        }
                    }
                    colour[i] = to_pixel(c);
                }
                S = (s32)((u32)S + (u32)dS);
                T = (s32)((u32)T + (u32)dT);
                for (int k = 0; k < 4; k++) acc[k] = (s32)((u32)acc[k] + (u32)step[k]);
            }
        }
        for (int k = 0; k < 4; k++) sh[k] += mf * grad[k];
        sq += mf * s.dsq_dx;
        tq += mf * s.dtq_dx;
        q = q1;
        w = w1;
        colour += m;
        if (cover) cover += m;
        else depth += m;
        n -= m;
    }
}

u32 tex32[32 * 32];
u16 tex16[48 * 16];

struct RunCase {
    const char* name;
    u8 texels16;
    s32 width, height;
    u8 clamp;
    u8 perspective, shade_perspective;
};

SpanSetup run_setup(const RunCase& c, u8 lean_kind) {
    SpanSetup s = {};
    s.texels = c.texels16 ? (const void*)tex16 : (const void*)tex32;
    s.tex_width = c.width;
    s.tex_height = c.height;
    s.clamp_s = c.clamp;
    s.clamp_t = c.clamp;
    s.mask_s = (c.width & (c.width - 1)) == 0 ? c.width - 1 : -1;
    s.mask_t = (c.height & (c.height - 1)) == 0 ? c.height - 1 : -1;
    s.texels16 = c.texels16;
    s.tex_width_f = (float)c.width;
    s.tex_height_f = (float)c.height;
    s.perspective = c.perspective;
    s.shade_perspective = c.shade_perspective;
    s.dq_dx = c.perspective ? -0.0061f : 0.0f;
    s.dsq_dx = 0.0173f;
    s.dtq_dx = -0.0091f;
    s.dz_dx = 0.001f;
    s.dr_dx = 3.7f;
    s.dg_dx = -2.1f;
    s.db_dx = 0.9f;
    s.da_dx = 0.0f;
    s.dcolour_dx_fixed[0] = (s32)(0.9f * 65536.0f);
    s.dcolour_dx_fixed[1] = (s32)(-2.1f * 65536.0f);
    s.dcolour_dx_fixed[2] = (s32)(3.7f * 65536.0f);
    s.lean_kind = lean_kind;
    s.lerp_colour[0] = 40;
    s.lerp_colour[1] = 200;
    s.lerp_colour[2] = 90;
    return s;
}

class SkyDefer : public ::testing::Test {
protected:
    SoftStateSaver saved;
    void SetUp() override {
        gfx_soft_build_texel16_tables();
        gfx_soft_detail = {};  // no detail texture: the sky draws stay lean
        for (u32 i = 0; i < 32 * 32; i++) tex32[i] = 0xFF000000u | (i * 2654435761u >> 8);
        for (u32 i = 0; i < 48 * 16; i++) tex16[i] = (u16)(i * 40503u) | 0x8000;
        for (s32& o : gfx_soft_switches.option) o = 1;
    }
};

// Every kind, covered test, texel form and perspective state against the
// reference, over runs of several lengths, with some pieces covered whole;
// skipping covered pieces (YK_SKYRUNS on, "a" with the automatic flag) leaves
// the same pixels as walking them.
TEST_F(SkyDefer, RunsMatchTheReference) {
    const RunCase cases[] = {
        {"wrap 32", 0, 32, 32, 0, 1, 1},   {"wrap 32 affine", 0, 32, 32, 0, 0, 0},
        {"wrap 16", 1, 16, 16, 0, 1, 0},   {"general 32 clamped", 0, 32, 32, 1, 1, 1},
        {"general 16, 48 wide", 1, 48, 16, 0, 1, 1},
    };
    const s32 lengths[] = {1, 5, 16, 23, 40};
    const float start[9] = {0.5f, 30.0f, 220.0f, 17.0f, 255.0f, 1.3f, -0.7f, 0.8f, 1.25f};
    const s32 auto_flag = gfx_auto_flag;
    for (const RunCase& c : cases)
        for (int lerp = 0; lerp < 2; lerp++)
            for (int by_depth = 0; by_depth < 2; by_depth++)
                for (s32 n : lengths)
                    for (int runs = 0; runs < 4; runs++) {
                        const SpanSetup s = run_setup(c, lerp ? 5 : 2);
                        // Pixels 16-31 covered whole, the rest every third.
                        u8 cover[48];
                        u16 depth[48];
                        for (int i = 0; i < 48; i++) {
                            const bool cov = (i >= 16 && i < 32) || i % 3 == 0;
                            cover[i] = cov ? (u8)(1 + i) : 0;
                            depth[i] = cov ? (u16)(0x1234 + i) : 0xFFFF;
                        }
                        std::vector<u32> got(48 + 8), want(48 + 8);
                        for (size_t i = 0; i < got.size(); i++) got[i] = want[i] = 0x5A000000u + (u32)i;
                        gfx_soft_switches.option[GFX_SOFT_OPT_SKYRUNS] = runs == 3 ? 2 : runs;
                        gfx_auto_flag = runs == 3;
                        const u8* cv = by_depth ? nullptr : cover;
                        const u16* dp = by_depth ? depth : nullptr;
                        ref_run(s, lerp, want.data() + 4, cv, dp, n, start, false);
                        const float* v = start;
                        if (lerp && by_depth)
                            gfx_soft_sky_lerp_run_z(&s, got.data() + 4, depth, n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
                        else if (lerp)
                            gfx_soft_sky_lerp_run(&s, got.data() + 4, n, cover, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
                        else if (by_depth)
                            gfx_soft_sky_copy_run_z(&s, got.data() + 4, depth, n, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
                        else
                            gfx_soft_sky_copy_run(&s, got.data() + 4, n, cover, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
                        for (size_t i = 0; i < got.size(); i++)
                            ASSERT_EQ(got[i], want[i]) << c.name << " lerp " << lerp << " depth " << by_depth
                                                       << " n " << n << " runs " << runs << " pixel " << i;
                    }
    gfx_auto_flag = auto_flag;
}

// The worked values: the lerp rule, the 16-bit texel at its centre and the
// half-way fraction of the filter.
TEST_F(SkyDefer, WorkedExamples) {
    // One texel, so every tap reads it; shade constant.
    u16 white16 = 0x7FFF;  // alpha bit clear
    SpanSetup s = {};
    s.texels = &white16;
    s.tex_width = s.tex_height = 1;
    s.tex_width_f = s.tex_height_f = 1.0f;
    s.texels16 = 1;
    u32 px = 0, cover_zero = 0;
    gfx_soft_sky_copy_run(&s, &px, 1, (const u8*)&cover_zero, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1, 0);
    EXPECT_EQ(px, 0xFFFFFFFFu);

    const struct { s32 K, Sh, C, want; } lerps[] = {{40, 200, 255, 200}, {40, 200, 0, 40}, {40, 10, 128, 25}};
    for (const auto& l : lerps) {
        u32 texel = 0xFF000000u | (u32)l.C << 16;
        SpanSetup t = {};
        t.texels = &texel;
        t.tex_width = t.tex_height = 1;
        t.tex_width_f = t.tex_height_f = 1.0f;
        t.lerp_colour[2] = (u16)l.K;
        u32 out = 0;
        u16 far = 0xFFFF;
        gfx_soft_sky_lerp_run_z(&t, &out, &far, 1, 0, (float)l.Sh, 0, 0, 0, 0.5f, 0.5f, 1, 0);
        EXPECT_EQ((out >> 16) & 255, (u32)l.want) << l.K << " " << l.Sh << " " << l.C;
    }

    u32 row[2] = {0xFF000000u, 0xFFFF0000u};  // red 0 and 255
    SpanSetup r = {};
    r.texels = row;
    r.tex_width = 2;
    r.tex_height = 1;
    r.mask_s = 1;
    r.mask_t = 0;
    r.tex_width_f = 2.0f;
    r.tex_height_f = 1.0f;
    u32 out = 0;
    u16 far = 0xFFFF;
    // s = 0.5 is texel position 1.0, half way between the centres of texels 0 and 1.
    gfx_soft_sky_copy_run_z(&r, &out, &far, 1, 0, 0, 0, 0, 0, 0.5f, 0.5f, 1, 0);
    EXPECT_EQ((out >> 16) & 255, 127u);
}

// Texture positions and steps beyond 16000 texels are held there before the
// 16.16 conversion, which they would overflow: far from the origin, on
// either side, and with a step of more than 16000 texels a pixel.
TEST_F(SkyDefer, TexturePositionsHeldAt16000Texels) {
    const struct {
        const char* name;
        u8 perspective;
        float sq, dsq_dx, q;
    } cases[] = {
        {"far right, affine", 0, 5000.3f, 0.0173f, 1.0f},
        {"far left, affine", 0, -5000.3f, 0.0173f, 1.0f},
        {"steep step, affine", 0, 0.2f, 600.0f, 1.0f},
        {"far right, perspective", 1, 2600.7f, 0.0173f, 0.5f},
        {"steep step, perspective", 1, 0.4f, -700.0f, 1.0f},
    };
    const RunCase wrap = {"wrap 32", 0, 32, 32, 0, 1, 0};
    for (const auto& c : cases) {
        for (int lerp = 0; lerp < 2; lerp++) {
            SpanSetup s = run_setup(wrap, lerp ? 5 : 2);
            s.perspective = c.perspective;
            s.dq_dx = 0.0f;
            s.dsq_dx = c.dsq_dx;
            const float start[9] = {0.5f, 30, 220, 17, 255, c.sq, 0.3f, c.q, 1.0f / c.q};
            u16 depth[20];
            for (int i = 0; i < 20; i++) depth[i] = 0xFFFF;
            std::vector<u32> got(20, 0x5A000000u), want(20, 0x5A000000u);
            ref_run(s, lerp, want.data(), nullptr, depth, 20, start, false);
            const float* v = start;
            if (lerp)
                gfx_soft_sky_lerp_run_z(&s, got.data(), depth, 20, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            else
                gfx_soft_sky_copy_run_z(&s, got.data(), depth, 20, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
            for (int i = 0; i < 20; i++) ASSERT_EQ(got[i], want[i]) << c.name << " lerp " << lerp << " pixel " << i;
        }
    }
}

TEST_F(SkyDefer, AllBytesSet) {
    u8 b[16];
    for (s32 n = 1; n <= 16; n++) {
        memset(b, 0x80, sizeof b);
        EXPECT_TRUE(gfx_soft_all_bytes_set(b, n)) << n;
        for (s32 z = 0; z < n; z++) {
            memset(b, 1, sizeof b);
            b[z] = 0;
            EXPECT_FALSE(gfx_soft_all_bytes_set(b, n)) << n << " " << z;
        }
    }
}

// ---------------------------------------------------------------------------
// Scenes

const s32 W = 96, H = 64;
u32 scene_colour[W * H];
u16 scene_depth[W * H];
u8 scene_crack[W * H];

BatchVertex sv(float x, float y, float z, float q, float s, float t, u8 shade = 200) {
    return BatchVertex{s, t, shade, (u8)(255 - shade), 77, 255, x, y, z, q};
}

struct SceneOptions {
    bool defer;
    bool skyz;
    bool sky = true;
    bool ground = true;
};

// Sky of two kinds in the bracket, then opaque lean scene triangles in front;
// the picture's hash, and the crack map's.
class SkyScene : public SkyDefer {
protected:
    SoftShaderRecord sky_rec = record_for(5 | 5 << 12), scene_rec = record_for(TEXEL_TIMES_CONST);

    void draw(const BatchVertex* v, s32 count) {
        for (s32 i = 0; i < count; i++) gfx_soft_setup_triangle(&v[3 * i], &v[3 * i + 1], &v[3 * i + 2]);
    }

    void scene(const SceneOptions& o) {
        for (s32 i = 0; i < W * H; i++) {
            scene_colour[i] = 0xFF101010u;
            scene_depth[i] = 0xFFFF;
        }
        memset(scene_crack, 0, sizeof scene_crack);
        gfx_soft_current = soft_test_target(scene_colour, scene_depth, W, H);
        gfx_soft_current.overlay_colour = scene_colour;
        gfx_soft_current.crack_map = scene_crack;
        gfx_soft_frame.crack_size = sizeof scene_crack;
        gfx_soft_switches.option[GFX_SOFT_OPT_SKYDEFER] = o.defer;
        gfx_soft_switches.option[GFX_SOFT_OPT_SKYZ] = o.skyz;
        gfx_soft_switches.pld = 0;
        gfx_soft_switches.scalarstat = 0;
        gfx_soft_batch_queues = 0;
        gfx_soft_pick.on = 0;
        soft_test_texture(7, tex32, 32, 32);     // the sky
        soft_test_texture(8, tex16, 16, 16, 1);  // the ground

        // The bracket: lean-sky triangles over the whole target, then a
        // lean-lerp-z one.
        gfx_soft_sky_pass(1);
        if (!o.sky) gfx_soft_sky_pass(0);
        gfx_soft_current_shader = &sky_rec;
        gfx_soft_texture_slots.id[0] = 7;
        SoftDrawState d = {};
        d.fog_mode = -1;
        gfx_soft_draw_state = d;
        // Edges outside the target or level, so that every walker finds the
        // same pixels inside.
        const BatchVertex sky_tris[] = {
            sv(-100, -100, 1, 1.0f, 0, 0), sv(300, -100, 1, 0.5f, 3, 0), sv(-100, 300, 1, 0.8f, 0, 2),
        };
        if (o.sky) draw(sky_tris, 1);
        gfx_soft_current_shader = &scene_rec;
        d.shade_lerp_on = 1;
        d.shade_lerp_r = 40;
        d.shade_lerp_g = 120;
        d.shade_lerp_b = 200;
        gfx_soft_draw_state = d;
        const BatchVertex lerp_tri[] = {sv(-100, 40, 1, 1, 0, 0, 10), sv(300, 40, 1, 1, 2, 1, 250),
                                        sv(-100, 300, 1, 1, 1, 2, 128)};
        if (o.sky) draw(lerp_tri, 1);
        gfx_soft_sky_pass(0);

        // The scene: opaque, depth-tested lean triangles.
        gfx_soft_texture_slots.id[0] = 8;
        d = soft_test_depth_state();
        gfx_soft_draw_state = d;
        const BatchVertex ground_tris[] = {
            sv(0, 30, 0.3f, 1, 0, 0), sv(96, 34, 0.6f, 1, 4, 0), sv(20, 64, 0.2f, 1, 1, 3),
            sv(50, 5, 0.5f, 1, 0, 0), sv(80, 45, 0.4f, 1, 2, 2), sv(30, 50, 0.1f, 1, 0, 2),
        };
        if (o.ground) draw(ground_tris, 2);
        gfx_soft_drain(4798);
        EXPECT_EQ(gfx_soft_deferred_count, 0);
    }

    static u32 hash(const void* p, size_t n) {
        u32 h = 2166136261u;
        for (size_t i = 0; i < n; i++) h = (h ^ ((const u8*)p)[i]) * 16777619u;
        return h;
    }
    std::string scene_hashes() {
        std::string out;
        const SceneOptions opts[] = {{false, true}, {true, true}, {true, false}};
        for (const SceneOptions& o : opts) {
            scene(o);
            char line[64];
            snprintf(line, sizeof line, "%08x %08x\n", hash(scene_colour, sizeof scene_colour),
                     hash(scene_crack, sizeof scene_crack));
            out += line;
        }
        return out;
    }
};

// Deferred sky lands exactly in the pixels the scene left uncovered (by the
// depth test or the sky-cover map), with the pixels the sky alone gives
// there; the scene's pixels are the scene's. Against the sky drawn at once
// under the scene, the sky pixels come from another walker's interpolation:
// they may differ in rounding, never more.
TEST_F(SkyScene, DeferredSkyFillsExactlyTheUncoveredPixels) {
    scene({false, true, false, true});
    const std::vector<u32> ground(scene_colour, scene_colour + W * H);
    const std::vector<u16> ground_depth(scene_depth, scene_depth + W * H);
    s32 sky_pixels = 0;
    for (u16 z : ground_depth) sky_pixels += z == 0xFFFF;
    ASSERT_GT(sky_pixels, 500);
    ASSERT_LT(sky_pixels, W * H - 500);
    scene({false, true});
    const std::vector<u32> at_once(scene_colour, scene_colour + W * H);
    const std::vector<u8> crack_at_once(scene_crack, scene_crack + W * H);

    for (bool skyz : {true, false}) {
        scene({true, skyz, true, false});
        const std::vector<u32> sky(scene_colour, scene_colour + W * H);
        scene({true, skyz});
        s32 rounding = 0;
        for (s32 i = 0; i < W * H; i++) {
            const bool covered = ground_depth[i] != 0xFFFF;
            ASSERT_EQ(scene_colour[i], covered ? ground[i] : sky[i]) << "skyz " << skyz << " pixel " << i;
            if (scene_colour[i] != at_once[i]) {
                rounding++;
                for (int k = 0; k < 32; k += 8) {
                    const int a = (scene_colour[i] >> k) & 255, b = (at_once[i] >> k) & 255;
                    EXPECT_LE(abs(a - b), 2) << "pixel " << i;
                }
            }
        }
        EXPECT_LT(rounding, sky_pixels / 20) << "skyz " << skyz;
        if (skyz) EXPECT_EQ(memcmp(scene_crack, crack_at_once.data(), sizeof scene_crack), 0);
        EXPECT_EQ(gfx_soft_overdraw_map.active, 0);
    }
}

// Draws inside the sky bracket leave the crack map alone, whether drawn at
// once or deferred: a pixel that only the sky covered stays a hole for the
// crack filler, so a one-pixel crack of the scene through which the sky
// shows is still closed. The scene's own draws mark their runs.
TEST_F(SkyScene, SkyDrawsLeaveTheCrackMapAlone) {
    scene({false, true, false, true});
    const std::vector<u8> ground_crack(scene_crack, scene_crack + W * H);
    s32 marked = 0;
    for (u8 b : ground_crack) marked += b;
    ASSERT_GT(marked, 500);
    ASSERT_LT(marked, W * H - 500);
    const SceneOptions opts[] = {{false, true}, {true, true}, {true, false}};
    for (const SceneOptions& o : opts) {
        scene(o);
        EXPECT_EQ(memcmp(scene_crack, ground_crack.data(), sizeof scene_crack), 0)
            << "defer " << o.defer << " skyz " << o.skyz;
    }
}

// The worker draws deferred records' rows with the caller (claims from both
// ends, and halves): the pictures are those of the caller alone.
TEST_F(SkyScene, WorkerOnAndOffGiveTheSamePictures) {
    if (in_scenario("worker")) {
        port_fpu_enable_flush_to_zero();
        ASSERT_EQ(gfx_worker_start(), 1);
        printf("HASHES\n%s", scene_hashes().c_str());
        return;
    }
    const std::string alone = scene_hashes();
    for (const char* steal : {"4", "0"}) {
        ChildResult r = run_scenario("SkyScene.WorkerOnAndOffGiveTheSamePictures", "worker",
                                     {{"TAMSEL_THREADS", "", true}, {"YK_STEALROWS", steal}});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const size_t at = r.out.find("HASHES\n");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_EQ(r.out.substr(at + 7, alone.size()), alone) << "YK_STEALROWS " << steal;
    }
}

// The list: at most 192 records (the 193rd flushes them first); a rewritten
// texture flushes only a list that samples it; a scene triangle goes ahead
// of the list when the list's coverage test sees it, else flushes it.
TEST_F(SkyScene, ListBookkeeping) {
    scene({false, true});
    gfx_soft_switches.option[GFX_SOFT_OPT_SKYDEFER] = 1;
    gfx_soft_current_shader = &sky_rec;
    gfx_soft_texture_slots.id[0] = 7;
    SoftDrawState d = {};
    d.fog_mode = -1;
    gfx_soft_draw_state = d;
    gfx_soft_sky_pass(1);
    const BatchVertex tiny[] = {sv(1, 1, 1, 1, 0, 0), sv(3, 1, 1, 1, 1, 0), sv(1, 3, 1, 1, 0, 1)};
    for (int i = 0; i < 192; i++) EXPECT_EQ(gfx_soft_setup_triangle(&tiny[0], &tiny[1], &tiny[2]), 0);
    EXPECT_EQ(gfx_soft_deferred_count, 192);
    gfx_soft_setup_triangle(&tiny[0], &tiny[1], &tiny[2]);
    EXPECT_EQ(gfx_soft_deferred_count, 1);

    gfx_soft_flush_effects_using(tex16);
    EXPECT_EQ(gfx_soft_deferred_count, 1);
    gfx_soft_flush_effects_using(tex32);
    EXPECT_EQ(gfx_soft_deferred_count, 0);

    // Depth test: an opaque depth-writing triangle nearer than the far plane
    // goes ahead; one that does not write depth flushes.
    gfx_soft_setup_triangle(&tiny[0], &tiny[1], &tiny[2]);
    gfx_soft_sky_pass(0);
    gfx_soft_current_shader = &scene_rec;
    gfx_soft_texture_slots.id[0] = 8;
    gfx_soft_draw_state = soft_test_depth_state();
    const BatchVertex near[] = {sv(40, 40, 0.5f, 1, 0, 0), sv(50, 40, 0.5f, 1, 1, 0), sv(40, 50, 0.5f, 1, 0, 1)};
    gfx_soft_setup_triangle(&near[0], &near[1], &near[2]);
    EXPECT_EQ(gfx_soft_deferred_count, 1);
    EXPECT_EQ(gfx_soft_deferred.interrupted, 1);
    gfx_soft_draw_state.depth_write = 0;
    gfx_soft_setup_triangle(&near[0], &near[1], &near[2]);
    EXPECT_EQ(gfx_soft_deferred_count, 0);
    gfx_soft_drain(4798);
}

}  // namespace
