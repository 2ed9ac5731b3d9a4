// The fixed-point band walker: small scenes drawn with its inline pixel code
// against pictures from the double-precision edge-function reference, the
// exact fill rule on a shared-edge mesh, and its small pixel routines.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_span_support.h"
#include "gfx/soft/soft_walk_bands.h"
#include "walk_support.h"

namespace {

using namespace walk;

const u32 CLEAR = 0xFF000000u;

// The stored 16-bit form of a depth in [0, 1].
u16 band_depth(float z) { return (u16)((s32)(z * 16776960.0f) >> 8); }

class WalkBands : public Scene {
protected:
    // Sets up the triangle and draws all its rows with the inline pixel code.
    // Returns the walker's count, or -1 when the setup rejects it.
    s32 draw(const BatchVertex& a, const BatchVertex& b, const BatchVertex& c,
             void (*tweak)(SoftFixedTriangle*) = nullptr) {
        static SoftSetupWork work;
        static SoftFixedTriangle fixed;
        if (gfx_soft_setup_prepare(&a, &b, &c, &work) < 0) return -1;
        gfx_soft_setup_fill_fixed(&work, 0, &fixed);
        if (tweak != nullptr) tweak(&fixed);
        return gfx_soft_walk_band(&fixed, work.y_min, work.y_end);
    }
};

// A fan of flat triangles around a centre, each its own colour, with the
// exact fill rule: every pixel takes the colour of the one triangle that owns
// it in the reference; centres near no edge must match and the counts equal
// the pixels written.
TEST_F(WalkBands, FlatFanMatchesTheReferenceWithTheFillRule) {
    target(40, 40, CLEAR);
    gfx_soft_draw_state.fill_rule = 1;
    gfx_soft_draw_state.depth_test = 0;
    const double cx = 19.3, cy = 20.6;
    const int spokes = 7;
    std::vector<u32> want((size_t)width * height, CLEAR);
    s32 total = 0;
    for (int k = 0; k < spokes; k++) {
        const double a0 = 2 * M_PI * k / spokes, a1 = 2 * M_PI * (k + 1) / spokes;
        RefTri t = {{cx, cx + 17 * cos(a0), cx + 17 * cos(a1)},
                    {cy, cy + 17 * sin(a0), cy + 17 * sin(a1)}};
        const u8 r = (u8)(40 + 30 * k), g = (u8)(200 - 25 * k), b = (u8)(17 * k);
        const s32 n = draw(vtx((float)t.x[0], (float)t.y[0], 0.5f, r, g, b),
                           vtx((float)t.x[1], (float)t.y[1], 0.5f, r, g, b),
                           vtx((float)t.x[2], (float)t.y[2], 0.5f, r, g, b));
        ASSERT_GT(n, 0);
        total += n;
        // The reference uses the float vertices the walker was given.
        for (int i = 0; i < 3; i++) {
            t.x[i] = (float)t.x[i];
            t.y[i] = (float)t.y[i];
        }
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++)
                if (ref_inside(t, x, y, true, nullptr))
                    want[(size_t)y * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    int bad = 0, written = 0;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const size_t i = (size_t)y * width + x;
            written += colour[i] != CLEAR;
            if (colour[i] == want[i]) continue;
            bool near = false;
            for (int k = 0; k < spokes && !near; k++) {
                const double a0 = 2 * M_PI * k / spokes, a1 = 2 * M_PI * (k + 1) / spokes;
                RefTri t = {{cx, cx + 17 * cos(a0), cx + 17 * cos(a1)},
                            {cy, cy + 17 * sin(a0), cy + 17 * sin(a1)}};
                ref_inside(t, x, y, true, &near, 1e-4);
            }
            if (!near) bad++;
        }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(total, written);  // no pixel drawn twice
    if (bad != 0) dump_on_failure("walk_flat_fan", colour.data(), want.data(), width, height);
}

// A mesh of triangles whose vertices lie on quarter pixels (exact in float),
// with many pixel centres exactly on shared edges and vertices: with the fill
// rule every pixel inside the mesh is drawn exactly once, as the reference
// says, and no pixel outside it.
TEST_F(WalkBands, SharedEdgesOfAMeshAreDrawnExactlyOnce) {
    target(36, 30, CLEAR);
    gfx_soft_draw_state.fill_rule = 1;
    gfx_soft_draw_state.depth_test = 0;
    // Grid points on quarter pixels, some centres (x.5) exactly on lines.
    const float gx[5] = {2.5f, 9.25f, 16.5f, 24.75f, 33.5f};
    const float gy[4] = {1.5f, 9.5f, 17.25f, 27.5f};
    std::vector<int> count((size_t)width * height, 0), want((size_t)width * height, 0);
    s32 total = 0;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 4; i++) {
            // Alternate the diagonal and the winding.
            float px[4] = {gx[i], gx[i + 1], gx[i + 1], gx[i]};
            float py[4] = {gy[j], gy[j], gy[j + 1], gy[j + 1]};
            int tris[2][3];
            if ((i + j) % 2 == 0) {
                int t0[3] = {0, 1, 2}, t1[3] = {0, 3, 2};
                memcpy(tris[0], t0, sizeof(t0));
                memcpy(tris[1], t1, sizeof(t1));
            } else {
                int t0[3] = {1, 3, 0}, t1[3] = {1, 2, 3};
                memcpy(tris[0], t0, sizeof(t0));
                memcpy(tris[1], t1, sizeof(t1));
            }
            for (auto& tr : tris) {
                std::fill(colour.begin(), colour.end(), CLEAR);
                const s32 n = draw(vtx(px[tr[0]], py[tr[0]]), vtx(px[tr[1]], py[tr[1]]),
                                   vtx(px[tr[2]], py[tr[2]]));
                ASSERT_GE(n, 0);
                total += n;
                RefTri t = {{px[tr[0]], px[tr[1]], px[tr[2]]}, {py[tr[0]], py[tr[1]], py[tr[2]]}};
                for (int y = 0; y < height; y++)
                    for (int x = 0; x < width; x++) {
                        const size_t k = (size_t)y * width + x;
                        count[k] += colour[k] != CLEAR;
                        want[k] += ref_inside(t, x, y, true, nullptr);
                    }
            }
        }
    int twice = 0, holes = 0, differ = 0, inside = 0;
    std::vector<u32> got_pic(count.size()), want_pic(count.size());
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            const size_t k = (size_t)y * width + x;
            const bool in_mesh = x + 0.5 > gx[0] && x + 0.5 < gx[4] && y + 0.5 > gy[0] && y + 0.5 < gy[3];
            inside += in_mesh;
            twice += count[k] > 1;
            holes += in_mesh && count[k] == 0;
            differ += count[k] != want[k];
            got_pic[k] = count[k] == 0 ? CLEAR : count[k] == 1 ? 0xFFFFFFFFu : 0xFFFF0000u;
            want_pic[k] = want[k] == 0 ? CLEAR : want[k] == 1 ? 0xFFFFFFFFu : 0xFFFF0000u;
        }
    EXPECT_EQ(twice, 0);
    EXPECT_EQ(holes, 0);
    EXPECT_EQ(differ, 0);
    EXPECT_GT(inside, 0);
    int drawn = 0;
    for (int c : count) drawn += c;
    EXPECT_EQ(total, drawn);
    if (twice || holes || differ)
        dump_on_failure("walk_mesh", got_pic.data(), want_pic.data(), width, height);
}

// A checkerboard quad drawn with nearest texels from 32-bit and from 16-bit
// texels: each pixel is the texel under its centre. Centres never lie on a
// texel boundary here, so the picture is exact.
TEST_F(WalkBands, CheckerboardQuadInBothTexelForms) {
    static u32 tex32[8 * 8];
    static u16 tex16[8 * 8];
    const u16 light16 = 0x7FFF | 0x8000, dark16 = (u16)(0x8000 | 3 << 10 | 9 << 5 | 20);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const bool light = (x + y) % 2 == 0;
            tex32[y * 8 + x] = light ? 0xFFF0E0D0u : 0xFF203040u;
            tex16[y * 8 + x] = light ? light16 : dark16;
        }
    struct Form {
        void* texels;
        u8 texels16;
        const char* name;
    };
    const Form forms[2] = {{tex32, 0, "walk_checker32"}, {tex16, 1, "walk_checker16"}};
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        target(40, 36, CLEAR);
        bind_texture(form.texels, 8, 8, form.texels16);
        // 32 x 32 pixels from (4, 2): four pixels per texel.
        const BatchVertex a = vtx(4, 2, 0.5f, 255, 255, 255, 255, 1, 0, 0);
        const BatchVertex b = vtx(36, 2, 0.5f, 255, 255, 255, 255, 1, 1, 0);
        const BatchVertex c = vtx(36, 34, 0.5f, 255, 255, 255, 255, 1, 1, 1);
        const BatchVertex d = vtx(4, 34, 0.5f, 255, 255, 255, 255, 1, 0, 1);
        auto nearest = [](SoftFixedTriangle* t) { t->bilinear = 0; };
        gfx_soft_draw_state.fill_rule = 1;
        const s32 n = draw(a, b, c, nearest) + draw(a, c, d, nearest);
        EXPECT_EQ(n, 32 * 32);
        std::vector<u32> want((size_t)width * height, CLEAR);
        for (int y = 2; y < 34; y++)
            for (int x = 4; x < 36; x++) {
                const int s = (int)std::floor((x + 0.5 - 4) / 4), t = (int)std::floor((y + 0.5 - 2) / 4);
                const u32 texel = form.texels16 ? gfx_soft_texel16_to_rgba(tex16, t * 8 + s) : tex32[t * 8 + s];
                want[(size_t)y * width + x] = 0xFF000000u | (texel & 0xFFFFFF);
            }
        if (colour != want) dump_on_failure(form.name, colour.data(), want.data(), width, height);
    }
}

// Two flat triangles at depths 0.25 and 0.75 overlapping: whatever the order,
// the near one wins where they overlap, and the depth buffer holds the
// nearer depth in its 16-bit form.
TEST_F(WalkBands, DepthTestedOverlapIsIndependentOfOrder) {
    const u32 near_c = 0xFF10C020u, far_c = 0xFF2030E0u;
    const RefTri near_t = {{3.2, 27.7, 5.1}, {2.4, 14.9, 26.6}};
    const RefTri far_t = {{28.3, 4.6, 26.2}, {3.1, 16.2, 28.8}};
    auto draw_one = [&](const RefTri& t, float z, u32 c) {
        return draw(vtx((float)t.x[0], (float)t.y[0], z, (u8)(c >> 16), (u8)(c >> 8), (u8)c),
                    vtx((float)t.x[1], (float)t.y[1], z, (u8)(c >> 16), (u8)(c >> 8), (u8)c),
                    vtx((float)t.x[2], (float)t.y[2], z, (u8)(c >> 16), (u8)(c >> 8), (u8)c));
    };
    const u16 near_z = (u16)(band_depth(0.25f)), far_z = (u16)(band_depth(0.75f));
    for (int order = 0; order < 2; order++) {
        SCOPED_TRACE(order);
        target(32, 32, CLEAR);
        gfx_soft_draw_state.fill_rule = 1;
        if (order == 0) {
            draw_one(far_t, 0.75f, far_c);
            draw_one(near_t, 0.25f, near_c);
        } else {
            draw_one(near_t, 0.25f, near_c);
            draw_one(far_t, 0.75f, far_c);
        }
        std::vector<u32> want((size_t)width * height, CLEAR);
        std::vector<u16> want_z((size_t)width * height, 0xFFFF);
        int bad = 0;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                const size_t k = (size_t)y * width + x;
                bool n1, n2;
                const bool in_near = ref_inside(near_t, x, y, true, &n1, 1e-4);
                const bool in_far = ref_inside(far_t, x, y, true, &n2, 1e-4);
                if (in_near) {
                    want[k] = near_c;
                    want_z[k] = near_z;
                } else if (in_far) {
                    want[k] = far_c;
                    want_z[k] = far_z;
                }
                if ((colour[k] != want[k] || depth[k] != want_z[k]) && !n1 && !n2) bad++;
            }
        EXPECT_EQ(bad, 0);
        if (bad) dump_on_failure("walk_overlap", colour.data(), want.data(), width, height);
    }
}

// A scene of 384 textured triangles, a 16 x 12 grid of perspective quads with
// jittered inner points, drawn into a 320 x 240 target with the fill rule:
// every pixel is drawn exactly once, the counts add up to the target, and the
// two texel colours cover it in checkerboard proportions.
TEST_F(WalkBands, ATexturedSceneFillsA320x240Target) {
    static u32 tex[16 * 16];
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) tex[y * 16 + x] = (x + y) % 2 ? 0xFF3060A0u : 0xFFE0C080u;
    target(320, 240, CLEAR);
    bind_texture(tex, 16, 16, 0);
    gfx_soft_draw_state.fill_rule = 1;
    const int cols = 16, rows = 12;
    float px[rows + 1][cols + 1], py[rows + 1][cols + 1], pq[rows + 1][cols + 1];
    for (int j = 0; j <= rows; j++)
        for (int i = 0; i <= cols; i++) {
            const bool inner = i > 0 && i < cols && j > 0 && j < rows;
            px[j][i] = 20.0f * i + (inner ? (float)((i * 7 + j * 3) % 9 - 4) * 0.73f : 0.0f);
            py[j][i] = 20.0f * j + (inner ? (float)((i * 5 + j * 11) % 9 - 4) * 0.61f : 0.0f);
            pq[j][i] = 1.0f / (1.0f + 0.05f * (float)j);
        }
    auto v = [&](int i, int j) {
        // Each quad maps the whole texture once.
        return vtx(px[j][i], py[j][i], 0.5f, 255, 255, 255, 255, pq[j][i], (float)(i % 2), (float)(j % 2));
    };
    std::vector<int> count((size_t)width * height, 0);
    s32 total = 0;
    int triangles = 0;
    auto nearest = [](SoftFixedTriangle* t) { t->bilinear = 0; };
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < cols; i++) {
            const BatchVertex a = v(i, j), b = v(i + 1, j), c = v(i + 1, j + 1), d = v(i, j + 1);
            const BatchVertex* tris[2][3] = {{&a, &b, &c}, {&a, &c, &d}};
            for (auto& t : tris) {
                std::vector<u32> before = colour;
                std::fill(colour.begin(), colour.end(), CLEAR);
                const s32 n = draw(*t[0], *t[1], *t[2], nearest);
                ASSERT_GE(n, 0);
                total += n;
                triangles++;
                for (size_t k = 0; k < colour.size(); k++) {
                    if (colour[k] != CLEAR) {
                        count[k]++;
                        before[k] = colour[k];
                    }
                }
                colour = before;
                gfx_soft_current.colour = colour.data();
                std::fill(depth.begin(), depth.end(), 0xFFFF);
            }
        }
    EXPECT_EQ(triangles, 384);
    int once = 0;
    for (int c : count) once += c == 1;
    EXPECT_EQ(once, width * height);
    EXPECT_EQ(total, width * height);
    // Texels: both colours are present in the expected proportions of a
    // checkerboard (within a few percent).
    int light = 0;
    for (u32 p : colour) light += p == 0xFFE0C080u;
    EXPECT_NEAR(light, width * height / 2, width * height / 25);
}

// Small cases of the walker: empty ranges, counts that include rejected
// pixels, the alpha stage's blend and threshold.
TEST_F(WalkBands, RangesCountsAndTheAlphaStage) {
    static SoftSetupWork work;
    static SoftFixedTriangle fixed;
    target(16, 16, 0xFF000000u);
    const BatchVertex a = vtx(0, 0, 0.5f, 200, 100, 50, 254), b = vtx(16, 0, 0.5f, 200, 100, 50, 254),
                      c = vtx(0, 16, 0.5f, 200, 100, 50, 254);
    ASSERT_EQ(gfx_soft_setup_prepare(&a, &b, &c, &work), 0);
    gfx_soft_setup_fill_fixed(&work, 0, &fixed);
    EXPECT_EQ(gfx_soft_walk_band(&fixed, 5, 5), 0);
    EXPECT_EQ(gfx_soft_walk_band(&fixed, 7, 3), 0);
    EXPECT_EQ(gfx_soft_walk_band(&fixed, 20, 30), 0);  // no covered pixel in range
    for (u32 p : colour) EXPECT_EQ(p, 0xFF000000u);

    // Rows 0..3 drawn; all pixels of the runs count, even when the depth test
    // then rejects them.
    const s32 first = gfx_soft_walk_band(&fixed, 0, 4);
    EXPECT_EQ(first, 16 + 15 + 14 + 13);
    std::fill(colour.begin(), colour.end(), 0xFF000000u);
    std::fill(depth.begin(), depth.end(), 0);  // everything in front
    EXPECT_EQ(gfx_soft_walk_band(&fixed, 0, 4), first);
    for (u32 p : colour) EXPECT_EQ(p, 0xFF000000u);

    // Alpha stage: 254 blends over the stored colour, 255 writes unblended,
    // below the threshold leaves the pixel alone.
    struct Case {
        s32 alpha;
        u32 want;
    };
    const Case cases[] = {
        {255, 0xFFC86432u},
        {254, 0xFFC76331u},  // each channel c * 254 / 255 over black, rounded down
        {7, 0xFF000000u},    // below the threshold of 8
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.alpha);
        std::fill(colour.begin(), colour.end(), 0xFF000000u);
        std::fill(depth.begin(), depth.end(), 0xFFFF);
        fixed.use_alpha = 1;
        fixed.flat_argb[0] = k.alpha;
        gfx_soft_walk_band(&fixed, 0, 1);
        EXPECT_EQ(colour[3], k.want);
    }
}

// The ends of a row's run when all three edges slope (the edges are then
// taken in lanes), from hand-made rows whose values do not change from row
// to row: a left edge m0 + x, a right edge m1 - x and a third rising edge
// m2 + x / 1024, x counted from the first column. As with a level edge, the
// start is searched from the rounded left bound to the first pixel whose
// values are all >= 0 and the end is the rounded right bound; a -0 moves no
// bound, an infinite value holds its bound at a million and a NaN leaves no
// pixel whose values pass.
TEST_F(WalkBands, SlopedEdgesEndRunsByTheRoundedQuotients) {
    target(40, 8, CLEAR);
    const s32 x_min = 10, x_end = 30;
    const float inf = INFINITY, nan = NAN;
    struct Case {
        float m0, m1, m2;
        s32 x, n;  // the run from x_min + x, or n = 0 for none
    };
    const Case cases[] = {
        {-3.0f, 10.0f, 1.0f, 3, 8},
        {-3.000004f, 10.0f, 1.0f, 4, 7},   // rounded to 3, whose value is below 0
        {-1e-7f, 10.0f, 1.0f, 1, 10},      // the first pixel is just outside
        {0.0f, 2.999995f, 1.0f, 0, 4},     // within the epsilon: pixel 3 is kept
        {0.0f, 2.99998f, 1.0f, 0, 3},
        {0.0f, -0.000005f, 1.0f, 0, 0},    // one pixel left, and it is outside
        {-5e7f, 10.0f, 1.0f, 0, 0},        // the start held at a million
        {0.0f, 5e7f, 1.0f, 0, 20},         // the end held at a million, then the box
        {-3.5f, 6.5f, 0.0f, 4, 3},
        {0.0f, 10.0f, -1.0f, 0, 0},        // the third edge starts the run at 1024
        {0.0f, 10.0f, -0.004f, 5, 6},      // ... or at 4.096, rounded up
        {-0.0f, 10.0f, 1.0f, 0, 11},       // -0 moves no start
        {0.0f, -0.0f, 1.0f, 0, 1},         // a right edge at -0 keeps its first pixel
        {-inf, 10.0f, 1.0f, 0, 0},
        {inf, 10.0f, 1.0f, 0, 11},
        {0.0f, inf, 1.0f, 0, 20},
        {nan, 10.0f, 1.0f, 0, 0},
        {0.0f, nan, 1.0f, 0, 0},
        {0.0f, 10.0f, nan, 0, 0},
    };
    std::vector<u8> cov((size_t)width * height);
    static SoftFixedTriangle band;
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.m0 << " " << k.m1 << " " << k.m2);
        memset(&band, 0, sizeof band);
        const float m[3] = {k.m0, k.m1, k.m2}, g[3] = {1.0f, -1.0f, 1.0f / 1024.0f};
        float* edge[3] = {band.edge0, band.edge1, band.edge2};
        for (int i = 0; i < 3; i++) {
            edge[i][0] = m[i];  // b = 0: the value is c on every row
            band.weight_dx[i] = g[i];
        }
        band.inv_area = 1.0f;
        band.x_min = x_min;
        band.x_end = x_end;
        band.flat = 1;
        band.flat_argb[0] = 255;
        band.colour = colour.data();
        band.depth = depth.data();
        band.coverage = cov.data();
        std::fill(cov.begin(), cov.end(), 0);
        // Rows 2..5: the same run on each.
        EXPECT_EQ(gfx_soft_walk_band(&band, 2, 6), 4 * k.n);
        for (s32 i = 0; i < (s32)cov.size(); i++) {
            const s32 row = i / width, col = i % width;
            const bool in = row >= 2 && row < 6 && col >= x_min + k.x && col < x_min + k.x + k.n;
            ASSERT_EQ(cov[i], in ? 1 : 0) << "pixel " << i;
        }
    }
}

// A texture stepped by its largest step, 16000 texels a pixel from 16000 on,
// through the per-pixel code (a lerp combine): the coordinates leave the
// 32-bit range within a piece and wrap with the texture, here always onto
// its first column (16000 is a multiple of its width of 8).
TEST_F(WalkBands, SteepTextureStepsWrapWithTheTexture) {
    static u32 tex[8 * 8];
    for (u32& t : tex) t = 0xFF000000u;
    tex[0] = 0xFFFFFFFFu;  // the lerp's constant where the texel is white
    target(16, 16, CLEAR);
    bind_texture(tex, 8, 8, 0);
    const s32 n = draw(vtx(0, 0), vtx(16, 0), vtx(0, 16), [](SoftFixedTriangle* f) {
        f->perspective = f->shade_perspective = 0;
        f->bilinear = f->depth_test = f->use_alpha = f->fog_on = 0;
        f->modulate_fast = f->alpha_as_colour = f->lerp_to_shade = 0;
        f->texel_colour = f->colour_combine = f->lerp_to_constant = 1;
        f->flat = 1;
        for (int i = 0; i < 3; i++) {
            f->vert_sq[i] = 4000.0f;  // 32000 texels, held at 16000
            f->vert_tq[i] = 0.0f;
        }
        f->dsq_dx = 3000.0f;  // likewise
        f->dtq_dx = 0.0f;
        f->lerp_colour[0] = 10;
        f->lerp_colour[1] = 20;
        f->lerp_colour[2] = 30;
    });
    ASSERT_EQ(n, 16 * 17 / 2);
    s32 constant = 0;
    for (u32 p : colour) constant += p == 0xFF1E140Au;
    EXPECT_EQ(constant, n);
}

TEST_F(WalkBands, SmallPixelRoutines) {
    static const u32 row[4] = {0xFF0000FFu, 0xFF00FF00u, 0x00FF0000u, 0xFFFFFFFFu};
    // Box of width 0, and a box over a transparent texel with alpha weighting.
    EXPECT_EQ(gfx_soft_filter_texel_row(row, 0, 0, 0x10000, 0, 4, 0, 3, 0), 0u);
    EXPECT_EQ(gfx_soft_filter_texel_row(row, 0, 0, 0x28000, 0x10000, 4, 0, 3, 1), 0u);
    // Half of texel 0 and half of texel 1, unweighted: the mean.
    EXPECT_EQ(gfx_soft_filter_texel_row(row, 0, 0, 0x10000, 0x10000, 4, 0, 3, 0), 0xFF007F7Fu);
    // Clamped at the left end: texel 0 twice over.
    EXPECT_EQ(gfx_soft_filter_texel_row(row, 0, 0, 0, 0x10000, 4, 1, -1, 0), 0xFF0000FFu);

    const u16 zero_w[4] = {256, 256, 256, 0};
    EXPECT_EQ(gfx_soft_color_modulate(0xFFFFFFFFu, 0xFFFFFFFFu, zero_w), 0xFFFFFFFFu);
    EXPECT_EQ(gfx_soft_color_modulate(0x80808080u, 0xFF000000u, zero_w), 0x80000000u);

    // The lerp row: shade colour where the texel channel is 255, constant
    // where it is 0.
    static const u32 tex[2] = {0xFFFFFFFFu, 0x00000000u};
    u32 out[2] = {0, 0};
    u16 z[2] = {0xFFFF, 0xFFFF};
    const s32 shade[4] = {10 << 16, 20 << 16, 30 << 16, 255 << 16}, step[4] = {0, 0, 0, 0};
    const u16 constant[4] = {200, 150, 100, 0};
    gfx_soft_sample_row_scaled(out, z, 2, tex, shade, step, constant, 0, 2, 0, 0x10000, 0, 0, 2,
                               0, 8, 1, 0);
    EXPECT_EQ(out[0], 0xFF1E140Au);
    EXPECT_EQ(out[1], 0xFF6496C8u);
}

}  // namespace
