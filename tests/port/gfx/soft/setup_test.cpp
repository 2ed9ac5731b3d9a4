// Triangle setup: the records of hand-made triangles against a
// double-precision edge-function reference, and the per-draw constants the
// setup captures from the draw state.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gfx/gfx_log.h"
#include "gfx/soft/soft_2d.h"
#include "gfx/soft/soft_backend.h"
#include "gfx/soft/soft_batch.h"
#include "gfx/soft/soft_setup.h"
#include "gfx/soft/soft_shader.h"
#include "gfx/soft/soft_span_support.h"
#include "shader_ids.h"
#include "soft_state.h"
#include "support/child.h"
#include "walk_support.h"

namespace {

const s32 W = 64, H = 48;
u32 colour_buffer[W * H];
u16 depth_buffer[W * H];
u32 texels[64 * 64];

// The walkers' vertex with the colour first: these tests vary it more than depth.
BatchVertex vtx(float x, float y, u8 r = 255, u8 g = 255, u8 b = 255, u8 a = 255, float z = 0.5f,
                float q = 1.0f, float s = 0.0f, float t = 0.0f) {
    return walk::vtx(x, y, z, r, g, b, a, q, s, t);
}


// The draw state and target the setup reads, saved around each test.
class Setup : public ::testing::Test {
protected:
    SoftStateSaver saved;
    SoftShaderRecord rec;

    void SetUp() override {
        gfx_soft_current = soft_test_target_with_viewport(colour_buffer, depth_buffer, W, H);
        soft_test_fresh_draw();
        memset(gfx_soft_textures, 0, sizeof(gfx_soft_textures));
    }

    void use_shader(u32 cc_id) {
        rec = record_for(cc_id);
        gfx_soft_current_shader = &rec;
    }

    // A texture under id 7 bound to slot 0, drawn with TEXEL_TIMES_CONST.
    TextureArenaEntry& bind_texture(s32 width, s32 height, u8 texels16 = 0) {
        TextureArenaEntry& e = soft_test_texture(7, texels, width, height, texels16);
        gfx_soft_texture_slots.id[0] = 7;
        use_shader(TEXEL_TIMES_CONST);
        return e;
    }
};

// ---------------------------------------------------------------------------
// The double-precision reference: edge functions E_i(p) = (px - xa)(yb - ya) -
// (py - ya)(xb - xa) for the edges (P1, P2), (P2, P0), (P0, P1); E_i / A is the
// barycentric weight of vertex i.

struct Ref {
    double x[3], y[3];
    double area;
    s32 box[4];  // x0, y0, x1, y1; empty when x0 >= x1 or y0 >= y1

    double edge(int i, double px, double py) const {
        static const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
        int a = from[i], b = to[i];
        return (px - x[a]) * (y[b] - y[a]) - (py - y[a]) * (x[b] - x[a]);
    }
    double weight(int i, double px, double py) const { return edge(i, px, py) / area; }
    // d/dx of sum(weight_i * v_i).
    double gradient(const double* v) const {
        return ((y[2] - y[1]) * v[0] + (y[0] - y[2]) * v[1] + (y[1] - y[0]) * v[2]) / area;
    }
};

// clip: x0, y0, x1, y1 of the clip rectangle (target, scissor and viewport).
Ref reference(const BatchVertex* v[3], const s32 clip[4]) {
    Ref r;
    for (int i = 0; i < 3; i++) r.x[i] = v[i]->x, r.y[i] = v[i]->y;
    r.area = (r.x[2] - r.x[0]) * (r.y[1] - r.y[0]) - (r.y[2] - r.y[0]) * (r.x[1] - r.x[0]);
    double lo_x = std::fmin(r.x[0], std::fmin(r.x[1], r.x[2])), hi_x = std::fmax(r.x[0], std::fmax(r.x[1], r.x[2]));
    double lo_y = std::fmin(r.y[0], std::fmin(r.y[1], r.y[2])), hi_y = std::fmax(r.y[0], std::fmax(r.y[1], r.y[2]));
    r.box[0] = (s32)std::fmax(clip[0], std::floor(lo_x));
    r.box[1] = (s32)std::fmax(clip[1], std::floor(lo_y));
    r.box[2] = (s32)std::fmin(clip[2], std::ceil(hi_x));
    r.box[3] = (s32)std::fmin(clip[3], std::ceil(hi_y));
    return r;
}

// The records of a prepared triangle against the reference, and the walk the
// row walker makes of them: at every pixel centre of the box, the signed edge
// values are |A| times the weights and the planes give the attributes.
void check_records(const SoftSetupWork& w, const Ref& r, const BatchVertex* v[3]) {
    const SoftTriangle& tri = w.tri;
    EXPECT_EQ(tri.x_min, r.box[0]);
    EXPECT_EQ(w.y_min, r.box[1]);
    EXPECT_EQ(tri.x_end, r.box[2]);
    EXPECT_EQ(w.y_end, r.box[3]);
    EXPECT_EQ(tri.sign, r.area > 0 ? 1.0f : -1.0f);
    EXPECT_EQ(tri.stride, W);
    EXPECT_EQ(tri.setup, &w.setup);
    EXPECT_NEAR(w.area, r.area, 1e-6 * std::fabs(r.area));

    const float* edge[3] = {tri.edge0, tri.edge1, tri.edge2};
    const float* colour_k[3] = {tri.colour_k0, tri.colour_k1, tri.colour_k2};
    const float* tex_k[3] = {tri.tex_k0, tri.tex_k1, tri.tex_k2};
    const double abs_area = std::fabs(r.area);
    static const int from[3] = {1, 2, 0}, to[3] = {2, 0, 1};
    // Rounding allowance of edge i's value at a pixel centre: a few float
    // roundings of each of its terms.
    auto edge_tol = [&](int i, double px, double py) {
        const double xa = r.x[from[i]], ya = r.y[from[i]], xb = r.x[to[i]], yb = r.y[to[i]];
        return 1e-6 * ((std::fabs(tri.x_min + 0.5 - xa) + std::fabs(px - tri.x_min)) * std::fabs(yb - ya) +
                       std::fabs(py - ya) * std::fabs(xb - xa)) +
               1e-30;
    };

    double attr[8][3];  // blue, green, red, alpha, s, t, q, z per vertex
    for (int i = 0; i < 3; i++) {
        attr[0][i] = v[i]->b, attr[1][i] = v[i]->g, attr[2][i] = v[i]->r, attr[3][i] = v[i]->a;
        attr[4][i] = v[i]->s, attr[5][i] = v[i]->t, attr[6][i] = v[i]->q, attr[7][i] = v[i]->z;
    }
    for (int i = 0; i < 3; i++) {
        const double xa = r.x[from[i]], ya = r.y[from[i]], xb = r.x[to[i]], yb = r.y[to[i]];
        EXPECT_NEAR(edge[i][0], (tri.x_min + 0.5 - xa) * (yb - ya), edge_tol(i, tri.x_min + 0.5, ya))
            << "c of edge " << i;
        EXPECT_FLOAT_EQ(edge[i][1], (float)(xb - xa)) << "b of edge " << i;
        EXPECT_EQ(edge[i][2], (float)ya) << "y0 of edge " << i;
        const double step = (yb - ya) * (r.area > 0 ? 1 : -1);
        EXPECT_FLOAT_EQ(tri.edge_step[i], (float)step) << "step of edge " << i;
        EXPECT_EQ(tri.fill_mode[i], step > 0 ? 0 : step < 0 ? 1 : 2) << "edge " << i;
        for (int l = 0; l < 4; l++) {
            EXPECT_NEAR(colour_k[i][l], attr[l][i] / abs_area, 1e-5 * attr[l][i] / abs_area + 1e-30);
            EXPECT_NEAR(tex_k[i][l], attr[4 + l][i] / abs_area, 1e-5 * std::fabs(attr[4 + l][i]) / abs_area + 1e-30);
        }
    }
    // Gradients: colour ones only when the triangle is not flat.
    const SpanSetup& s = w.setup;
    const float got_gradient[8] = {s.db_dx, s.dg_dx, s.dr_dx, s.da_dx, s.dsq_dx, s.dtq_dx, s.dq_dx, s.dz_dx};
    for (int l = 0; l < 8; l++) {
        double g = (l < 4 && tri.flat) ? 0.0 : r.gradient(attr[l]);
        double scale = (std::fabs((r.y[2] - r.y[1]) * attr[l][0]) + std::fabs((r.y[0] - r.y[2]) * attr[l][1]) +
                        std::fabs((r.y[1] - r.y[0]) * attr[l][2])) / abs_area;
        EXPECT_NEAR(got_gradient[l], g, 1e-5 * scale + 1e-30) << "gradient " << l;
    }

    // The walk.
    int inside = 0;
    for (s32 y = w.y_min; y < w.y_end; y++) {
        const float yc = y + 0.5f;
        for (s32 x = tri.x_min; x < tri.x_end; x++) {
            float e[3];
            for (int i = 0; i < 3; i++) {
                float m = tri.sign * (edge[i][0] - (yc - edge[i][2]) * edge[i][1]);
                e[i] = m + (float)(x - tri.x_min) * tri.edge_step[i];
            }
            double lambda[3], tol[3];
            bool sure_in = true, sure_out = false;
            for (int i = 0; i < 3; i++) {
                lambda[i] = r.weight(i, x + 0.5, y + 0.5);
                tol[i] = edge_tol(i, x + 0.5, y + 0.5);
                ASSERT_NEAR(e[i], abs_area * lambda[i], tol[i]) << "edge " << i << " at " << x << "," << y;
                sure_in &= abs_area * lambda[i] > tol[i];
                sure_out |= abs_area * lambda[i] < -tol[i];
            }
            const bool in = e[0] >= 0 && e[1] >= 0 && e[2] >= 0;
            if (sure_in) ASSERT_TRUE(in) << x << "," << y;
            if (sure_out) ASSERT_FALSE(in) << x << "," << y;
            inside += in;
            if (!sure_in) continue;
            for (int l = 0; l < 8; l++) {
                const float* k[3] = {l < 4 ? colour_k[0] : tex_k[0], l < 4 ? colour_k[1] : tex_k[1],
                                     l < 4 ? colour_k[2] : tex_k[2]};
                const int lane = l & 3;
                float got = e[0] * k[0][lane] + e[1] * k[1][lane] + e[2] * k[2][lane];
                double want = lambda[0] * attr[l][0] + lambda[1] * attr[l][1] + lambda[2] * attr[l][2];
                double mag = std::fabs(attr[l][0]) + std::fabs(attr[l][1]) + std::fabs(attr[l][2]);
                double err = 0;
                for (int i = 0; i < 3; i++) err += (tol[i] + 1e-6 * abs_area * lambda[i]) * std::fabs(attr[l][i]);
                ASSERT_NEAR(got, want, err / abs_area + 1e-5 * mag + 1e-6)
                    << "attribute " << l << " at " << x << "," << y;
            }
        }
    }
    // A triangle that reaches the target covers pixel centres unless thin.
    if (abs_area > 40) EXPECT_GT(inside, 0);
}

struct GeometryCase {
    const char* name;
    float xy[3][2];
    bool drawn;        // the setup keeps the triangle
    s32 box[4];        // hand-worked box when drawn (x0, y0, x1, y1)
};

// Hand-made triangles on a 64 x 48 target.
const GeometryCase geometry[] = {
    {"clockwise on screen", {{2.5f, 3.25f}, {40.75f, 9.5f}, {12.0f, 30.5f}}, true, {2, 3, 41, 31}},
    {"the same, other winding", {{2.5f, 3.25f}, {12.0f, 30.5f}, {40.75f, 9.5f}}, true, {2, 3, 41, 31}},
    {"horizontal top edge", {{4.0f, 4.0f}, {30.0f, 4.0f}, {10.0f, 20.0f}}, true, {4, 4, 30, 20}},
    {"horizontal bottom edge", {{20.0f, 2.0f}, {35.5f, 22.0f}, {1.25f, 22.0f}}, true, {1, 2, 36, 22}},
    {"vertical left edge", {{8.0f, 2.0f}, {8.0f, 40.0f}, {30.0f, 21.0f}}, true, {8, 2, 30, 40}},
    {"vertical right edge", {{50.0f, 1.5f}, {20.0f, 12.0f}, {50.0f, 46.5f}}, true, {20, 1, 50, 47}},
    {"right angle in a corner", {{0.0f, 0.0f}, {64.0f, 0.0f}, {0.0f, 48.0f}}, true, {0, 0, 64, 48}},
    {"whole target and more", {{-100.0f, -100.0f}, {300.0f, -50.0f}, {-20.0f, 300.0f}}, true, {0, 0, 64, 48}},
    {"thin sliver", {{3.0f, 10.0f}, {60.0f, 11.0f}, {3.0f, 10.5f}}, true, {3, 10, 60, 11}},
    {"inside one pixel", {{10.1f, 10.1f}, {10.9f, 10.2f}, {10.3f, 10.8f}}, true, {10, 10, 11, 11}},
    {"partly left of the target", {{-20.0f, 5.0f}, {10.0f, 8.0f}, {-5.0f, 30.0f}}, true, {0, 5, 10, 30}},
    {"partly below the target", {{30.0f, 40.0f}, {50.0f, 90.0f}, {10.0f, 70.0f}}, true, {10, 40, 50, 48}},
    {"one vertex far to the right", {{5.0f, 5.0f}, {1e10f, 20.0f}, {5.0f, 40.0f}}, true, {5, 5, 64, 40}},
    {"one vertex far to the left", {{-1e10f, 20.0f}, {50.0f, 5.0f}, {50.0f, 40.0f}}, true, {0, 5, 50, 40}},
    {"one vertex far up and left", {{60.0f, 30.0f}, {20.0f, 45.0f}, {-3e5f, -2e5f}}, true, {0, 0, 60, 45}},
    {"one vertex far down", {{10.0f, 10.0f}, {30.0f, 10.0f}, {20.0f, 5e9f}}, true, {10, 10, 30, 48}},
    {"collinear", {{1.0f, 1.0f}, {10.0f, 10.0f}, {30.0f, 30.0f}}, false, {}},
    {"one point three times", {{7.0f, 7.0f}, {7.0f, 7.0f}, {7.0f, 7.0f}}, false, {}},
    {"two equal vertices", {{7.0f, 7.0f}, {20.0f, 9.0f}, {7.0f, 7.0f}}, false, {}},
    {"left of the target", {{-30.0f, 5.0f}, {-1.0f, 8.0f}, {-5.0f, 30.0f}}, false, {}},
    {"right of the target", {{64.0f, 5.0f}, {90.0f, 8.0f}, {70.0f, 30.0f}}, false, {}},
    {"below the target", {{5.0f, 48.0f}, {40.0f, 60.0f}, {20.0f, 50.0f}}, false, {}},
    {"above the target", {{5.0f, -10.0f}, {40.0f, -1.0f}, {20.0f, -0.0f}}, false, {}},
    // Every x (y) below -2^31: both ends of the extent saturate.
    {"far left of the target", {{-4e9f, 5.0f}, {-3e9f, 8.0f}, {-5e9f, 30.0f}}, false, {}},
    {"far above the target", {{5.0f, -4e9f}, {40.0f, -3e9f}, {20.0f, -5e9f}}, false, {}},
    {"area overflows", {{-1e20f, 10.0f}, {1e20f, 20.0f}, {10.0f, 1e20f}}, false, {}},
    {"not a number", {{NAN, 10.0f}, {20.0f, 20.0f}, {10.0f, 30.0f}}, false, {}},
    {"infinite y", {{10.0f, 10.0f}, {20.0f, INFINITY}, {30.0f, 12.0f}}, false, {}},
    {"infinite x", {{-INFINITY, 10.0f}, {20.0f, 20.0f}, {10.0f, 30.0f}}, false, {}},
};

TEST_F(Setup, HandMadeTrianglesMatchTheEdgeFunctionReference) {
    const s32 clip[4] = {0, 0, W, H};
    for (const GeometryCase& c : geometry) {
        SCOPED_TRACE(c.name);
        BatchVertex p[3] = {vtx(c.xy[0][0], c.xy[0][1], 200, 10, 30, 255, 0.1f, 1.0f, 0.0f, 0.0f),
                            vtx(c.xy[1][0], c.xy[1][1], 20, 220, 40, 128, 0.5f, 1.0f, 1.0f, 0.0f),
                            vtx(c.xy[2][0], c.xy[2][1], 60, 90, 250, 0, 0.9f, 1.0f, 0.0f, 1.0f)};
        SoftSetupWork w;
        s32 got = gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w);
        if (!c.drawn) {
            EXPECT_EQ(got, -1);
            // Rejected triangles go no further than the setup.
            EXPECT_EQ(gfx_soft_setup_triangle(&p[0], &p[1], &p[2]), -1);
            continue;
        }
        ASSERT_EQ(got, 0);
        const BatchVertex* v[3] = {&p[0], &p[1], &p[2]};
        Ref r = reference(v, clip);
        EXPECT_EQ(r.box[0], c.box[0]);
        EXPECT_EQ(r.box[1], c.box[1]);
        EXPECT_EQ(r.box[2], c.box[2]);
        EXPECT_EQ(r.box[3], c.box[3]);
        check_records(w, r, v);
    }
}

// Scissor and viewport narrow the box; a viewport without a size does not.
TEST_F(Setup, ScissorAndViewportClipTheBox) {
    BatchVertex p[3] = {vtx(-10, -10), vtx(100, 0), vtx(0, 100)};
    const BatchVertex* v[3] = {&p[0], &p[1], &p[2]};
    struct Case {
        s32 scissor[4];
        s32 viewport[4];
        s32 clip[4];
    } cases[] = {
        {{0, 0, W, H}, {0, 0, W, H}, {0, 0, W, H}},
        {{5, 6, 40, 30}, {0, 0, W, H}, {5, 6, 40, 30}},
        {{0, 0, W, H}, {10, 12, 20, 8}, {10, 12, 30, 20}},
        {{15, 0, 25, H}, {10, 12, 20, 8}, {15, 12, 25, 20}},
        {{0, 0, W, H}, {10, 12, 0, 8}, {0, 0, W, H}},
        {{0, 0, W, H}, {-8, -4, 30, 20}, {0, 0, 22, 16}},
    };
    for (const Case& c : cases) {
        memcpy(gfx_soft_current.scissor, c.scissor, sizeof(c.scissor));
        memcpy(gfx_soft_current.viewport, c.viewport, sizeof(c.viewport));
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        check_records(w, reference(v, c.clip), v);
    }
    // A scissor that misses the triangle leaves nothing.
    s32 away[4] = {60, 40, 64, 48};
    memcpy(gfx_soft_current.scissor, away, sizeof(away));
    SoftSetupWork w;
    EXPECT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), -1);
}

// Two triangles of a quad: along the shared edge their edge values are
// opposite at every pixel, and the fill rule gives the edge to exactly one.
TEST_F(Setup, TrianglesSharingAnEdgeSeeItFromBothSides) {
    struct Quad {
        float xy[4][2];  // P, Q, R, S: triangles (P, Q, R) and (R, Q, S) share Q-R
    } quads[] = {
        {{{5, 5}, {40, 8}, {10, 40}, {50, 44}}},
        {{{5, 5}, {40, 5}, {5, 40}, {40, 40}}},     // axis-aligned square, diagonal shared
        {{{5, 20}, {30, 2}, {30, 46}, {60, 25}}},   // vertical shared edge
        {{{30, 2}, {2, 20}, {60, 20}, {30, 46}}},   // horizontal shared edge
    };
    for (const Quad& q : quads) {
        BatchVertex v[4];
        for (int i = 0; i < 4; i++) v[i] = vtx(q.xy[i][0], q.xy[i][1]);
        SoftSetupWork a, b;
        // In (P, Q, R) the shared edge Q-R is edge 0; in (R, Q, S) it is edge 2.
        ASSERT_EQ(gfx_soft_setup_prepare(&v[0], &v[1], &v[2], &a), 0);
        ASSERT_EQ(gfx_soft_setup_prepare(&v[2], &v[1], &v[3], &b), 0);
        for (s32 y = 0; y < H; y++) {
            for (s32 x = 0; x < W; x++) {
                const float yc = y + 0.5f;
                float ea = a.tri.sign * (a.tri.edge0[0] - (yc - a.tri.edge0[2]) * a.tri.edge0[1]) +
                           (float)(x - a.tri.x_min) * a.tri.edge_step[0];
                float eb = b.tri.sign * (b.tri.edge2[0] - (yc - b.tri.edge2[2]) * b.tri.edge2[1]) +
                           (float)(x - b.tri.x_min) * b.tri.edge_step[2];
                ASSERT_NEAR(ea, -eb, 4e-3f) << x << "," << y;
            }
        }
        SoftFixedTriangle fa, fb;
        gfx_soft_setup_fill_fixed(&a, 0, &fa);
        gfx_soft_setup_fill_fixed(&b, 0, &fb);
        EXPECT_NE(fa.fill_edges[0].top_left, fb.fill_edges[2].top_left);
    }
}

// The fixed-point record: the same edges and gradients, lanes in its own
// order, and fill-rule edges stored from their upper vertex.
TEST_F(Setup, FixedRecordCarriesTheSameTriangle) {
    TextureArenaEntry& e = bind_texture(32, 16);
    e.clamp_t = 1;
    gfx_soft_draw_state.fill_rule = 1;
    gfx_soft_draw_state.shade_lerp_on = 1;
    gfx_soft_draw_state.shade_lerp_r = 11;
    gfx_soft_draw_state.shade_lerp_g = 22;
    gfx_soft_draw_state.shade_lerp_b = 33;
    BatchVertex p[3] = {vtx(40.0f, 30.0f, 10, 20, 30, 40, 0.25f, 0.5f, 0.1f, 0.2f),
                        vtx(4.0f, 30.0f, 50, 60, 70, 80, 0.5f, 0.25f, 0.9f, 0.3f),
                        vtx(20.0f, 3.0f, 90, 100, 110, 120, 0.75f, 0.125f, 0.4f, 0.8f)};
    SoftSetupWork w;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    SoftFixedTriangle f;
    gfx_soft_setup_fill_fixed(&w, 1, &f);
    const SpanSetup& s = w.setup;
    ASSERT_EQ(s.shade_perspective, 1);
    for (int i = 0; i < 3; i++) {
        const float q = p[i].q;
        EXPECT_EQ(f.vert_alpha[i], p[i].a * q);
        EXPECT_EQ(f.vert_blue[i], p[i].b * q);
        EXPECT_EQ(f.vert_red[i], p[i].r * q);
        EXPECT_EQ(f.vert_green[i], p[i].g * q);
        EXPECT_EQ(f.vert_z[i], p[i].z);
        EXPECT_EQ(f.vert_q[i], q);
        EXPECT_EQ(f.vert_sq[i], p[i].s * q);
        EXPECT_EQ(f.vert_tq[i], p[i].t * q);
    }
    EXPECT_EQ(0, memcmp(f.edge0, w.tri.edge0, sizeof(f.edge0)));
    EXPECT_EQ(0, memcmp(f.edge2, w.tri.edge2, sizeof(f.edge2)));
    // Weights: 1/A and the barycentric x-gradients; at each vertex the walker's
    // weights give that vertex alone.
    const double A = (20.0 - 40.0) * (30.0 - 30.0) - (3.0 - 30.0) * (4.0 - 40.0);
    EXPECT_FLOAT_EQ(f.inv_area, (float)(1 / A));
    EXPECT_FLOAT_EQ(f.weight_dx[0], (float)((3.0 - 30.0) / A));
    EXPECT_FLOAT_EQ(f.weight_dx[1], (float)((30.0 - 3.0) / A));
    EXPECT_FLOAT_EQ(f.weight_dx[2], 0.0f);
    const float* edge[3] = {f.edge0, f.edge1, f.edge2};
    for (int vi = 0; vi < 3; vi++) {
        for (int i = 0; i < 3; i++) {
            // Row value at the vertex's row, stepped to its column.
            float m = (edge[i][0] - (p[vi].y - edge[i][2]) * edge[i][1]) * f.inv_area;
            float lambda = m + f.weight_dx[i] * (p[vi].x - 0.5f - f.x_min);
            EXPECT_NEAR(lambda, vi == i ? 1.0f : 0.0f, 1e-5f) << "vertex " << vi << " weight " << i;
        }
    }
    EXPECT_EQ(f.colour_dx[0], s.da_dx);
    EXPECT_EQ(f.colour_dx[1], s.db_dx);
    EXPECT_EQ(f.colour_dx[2], s.dg_dx);
    EXPECT_EQ(f.colour_dx[3], s.dr_dx);
    EXPECT_EQ(f.colour_dx_fixed[0], s.dcolour_dx_fixed[3]);
    EXPECT_EQ(f.colour_dx_fixed[1], s.dcolour_dx_fixed[0]);
    EXPECT_EQ(f.colour_dx_fixed[3], s.dcolour_dx_fixed[2]);
    EXPECT_EQ(f.flat_argb[0], 20);  // 40 * 0.5
    EXPECT_EQ(f.flat_argb[1], 15);
    EXPECT_EQ(f.flat_argb[2], 10);
    EXPECT_EQ(f.flat_argb[3], 5);
    EXPECT_EQ(f.lerp_colour[0], 33);
    EXPECT_EQ(f.lerp_colour[2], 11);
    EXPECT_EQ(f.x_min, w.tri.x_min);
    EXPECT_EQ(f.x_end, w.tri.x_end);
    EXPECT_EQ(f.tex_width, 32);
    EXPECT_EQ(f.mask_t, 15);
    EXPECT_EQ(f.clamp_t, 1);
    EXPECT_EQ(f.use_pipeline, 1);
    EXPECT_EQ(f.fill_rule, 1);
    EXPECT_EQ(f.lerp_to_shade, 1);
    EXPECT_EQ(f.texel_colour, 1);
    EXPECT_EQ(f.colour_combine, 1);
    EXPECT_EQ(f.depth_test, 1);
    EXPECT_EQ(f.tex_entry, &e);
    EXPECT_EQ(f.texels, texels);
    EXPECT_EQ(f.second_entry, nullptr);
    EXPECT_EQ(f.colour, colour_buffer);
    EXPECT_EQ(0, memcmp(&f.setup_copy, &w.setup, sizeof(SpanSetup)));

    // Edge 0 runs P1 (4, 30) -> P2 (20, 3): stored from P2 going down, turned.
    // Edge 1 runs P2 -> P0 (40, 30): from P2 as given. Edge 2 runs P0 -> P1,
    // horizontal: from the smaller x, P1, turned. A is negative.
    const struct {
        float sx, sy, dx, dy, direction;
        u8 top_left;
    } want[3] = {{20, 3, -16, 27, 1, 0}, {20, 3, 20, 27, -1, 1}, {4, 30, 36, 0, 1, 0}};
    for (int i = 0; i < 3; i++) {
        const SoftFillEdge& fe = f.fill_edges[i];
        EXPECT_EQ(fe.start_x, want[i].sx) << i;
        EXPECT_EQ(fe.start_y, want[i].sy) << i;
        EXPECT_EQ(fe.dx, want[i].dx) << i;
        EXPECT_EQ(fe.dy, want[i].dy) << i;
        EXPECT_EQ(fe.direction, want[i].direction) << i;
        EXPECT_EQ(fe.top_left, want[i].top_left) << i;
        // Positive inside: at the centroid every stored edge is above zero.
        float E = fe.direction * ((21.333f - fe.start_x) * fe.dy - (21.0f - fe.start_y) * fe.dx);
        EXPECT_GT(E, 0) << i;
    }
}

// ---------------------------------------------------------------------------
// Texture state.

TEST_F(Setup, TextureAddressingComesFromTheBoundEntry) {
    BatchVertex p[3] = {vtx(1, 1), vtx(30, 2), vtx(5, 30)};
    struct Case {
        s32 width, height;
        u32 clamp_s, clamp_t;
        u8 texels16;
        s32 mask_s, mask_t;
    } cases[] = {
        {64, 32, 0, 0, 0, 63, 31},
        {48, 16, 1, 0, 1, -1, 15},
        {1, 1, 0, 1, 0, 0, 0},
        {8, 24, 1, 1, 1, 7, -1},
    };
    for (const Case& c : cases) {
        TextureArenaEntry& e = bind_texture(c.width, c.height, c.texels16);
        e.clamp_s = c.clamp_s;
        e.clamp_t = c.clamp_t;
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        const SpanSetup& s = w.setup;
        EXPECT_EQ(s.texels, texels);
        EXPECT_EQ(s.tex_width, c.width);
        EXPECT_EQ(s.tex_height, c.height);
        EXPECT_EQ(s.tex_width_f, (float)c.width);
        EXPECT_EQ(s.tex_height_f, (float)c.height);
        EXPECT_EQ(s.clamp_s, (s32)c.clamp_s);
        EXPECT_EQ(s.clamp_t, (s32)c.clamp_t);
        EXPECT_EQ(s.mask_s, c.mask_s);
        EXPECT_EQ(s.mask_t, c.mask_t);
        EXPECT_EQ(s.texels16, c.texels16);
        EXPECT_EQ(s.bilinear, 1);
        EXPECT_EQ(w.textured, 1);
    }
}

// An entry without texels or of size 0, or a bound id that names no entry,
// draws untextured; the table is never read outside its 4096 entries.
TEST_F(Setup, InvalidOrOutOfRangeTextureIdsDrawUntextured) {
    BatchVertex p[3] = {vtx(1, 1), vtx(30, 2), vtx(5, 30)};
    const u32 ids[] = {7, 0, 4096, 0x10000, 0xFFFFFFFF};
    for (u32 id : ids) {
        bind_texture(16, 16).valid = id == 7 ? 0 : 1;
        gfx_soft_textures[0] = gfx_soft_textures[7];
        gfx_soft_texture_slots.id[0] = id;
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        EXPECT_EQ(w.textured, 0) << id;
        EXPECT_EQ(w.tex_entry, nullptr) << id;
        EXPECT_EQ(w.setup.texels, nullptr) << id;
        EXPECT_EQ(w.setup.mask_s, -1) << id;
        EXPECT_EQ(w.setup.mask_t, -1) << id;
        EXPECT_EQ(w.setup.bilinear, 0) << id;
        EXPECT_EQ(w.setup.perspective, 0) << id;
    }
    // An entry of size 0 on either axis draws untextured too: no texel rule
    // ever takes a remainder by 0.
    for (s32 side = 0; side < 2; side++) {
        bind_texture(side ? 16 : 0, side ? 0 : 16);
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        EXPECT_EQ(w.textured, 0) << side;
        EXPECT_EQ(w.tex_entry, nullptr) << side;
    }
    // A shader that samples no texture does not look at the slots at all.
    bind_texture(16, 16);
    use_shader(CONST_ONLY);
    SoftSetupWork w;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.textured, 0);
    EXPECT_EQ(w.setup.mask_s, -1);
}

// The message is limited to four in the program's life, counted with the log
// off as well.
TEST_F(Setup, UntexturedDrawsAreLoggedAtMostFourTimes) {
    if (in_scenario("untextured")) {
        BatchVertex p[3] = {vtx(1, 1), vtx(30, 2), vtx(5, 30)};
        bind_texture(16, 16).valid = 0;
        gfx_soft_texture_slots.id[1] = 9;
        SoftSetupWork w;
        gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w);  // log off: counted
        gfx_log_enable();
        gfx_soft_texture_slots.id[0] = 5000;
        for (int i = 0; i < 6; i++) gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w);
        return;
    }
    ChildResult r = run_scenario("Setup.UntexturedDrawsAreLoggedAtMostFourTimes", "untextured",
                                 {{"TAMSEL_GFX_LOG", "", true}});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string line = "gfx: untextured draw: tex 5000 not valid (bound 5000/9, arena 0%)\n";
    size_t n = 0;
    for (size_t at = r.err.find(line); at != std::string::npos; at = r.err.find(line, at + 1)) n++;
    EXPECT_EQ(n, 3u) << r.err;
    EXPECT_EQ(r.err.find("tex 7 not valid"), std::string::npos) << r.err;
}

// Detail texture: only a valid one with power-of-two sizes is taken.
TEST_F(Setup, DetailTextureIsCopiedWhenValidAndPowerOfTwo) {
    BatchVertex p[3] = {vtx(1, 1), vtx(30, 2), vtx(5, 30)};
    bind_texture(16, 16);
    static u32 detail_texels[32 * 8];
    TextureArenaEntry& d = soft_test_texture(300, detail_texels, 32, 8);
    gfx_soft_detail.id = 300;
    gfx_soft_detail.s_left_shift = 3;
    gfx_soft_detail.t_right_shift = 5;
    gfx_soft_detail.s_offset = 0x7FFFFF;
    gfx_soft_detail.t_offset = 0x12345;
    const u16 factors[4] = {300, 256, 255, 0};
    memcpy(gfx_soft_detail.factors, factors, sizeof(factors));
    SoftSetupWork w;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    const SpanSetup& s = w.setup;
    EXPECT_EQ(s.detail_on, 1);
    EXPECT_EQ(s.detail_texels, detail_texels);
    EXPECT_EQ(s.detail_width, 32);
    EXPECT_EQ(s.detail_mask_s, 31);
    EXPECT_EQ(s.detail_mask_t, 7);
    EXPECT_EQ(s.detail_shift[0], 3);
    EXPECT_EQ(s.detail_shift[1], 0);
    EXPECT_EQ(s.detail_shift[3], 5);
    EXPECT_EQ(s.detail_limit[0], 0x1FFFFF);
    EXPECT_EQ(s.detail_limit[1], 0x7FFFF);
    EXPECT_EQ(s.detail_offset[0], 0x1FFFFF);
    EXPECT_EQ(s.detail_offset[1], 0x12345);
    const u16 want_factor[4] = {256, 256, 255, 0}, want_inv[4] = {0, 0, 1, 256};
    EXPECT_EQ(0, memcmp(s.detail_factor, want_factor, sizeof(want_factor)));
    EXPECT_EQ(0, memcmp(s.detail_factor_inv, want_inv, sizeof(want_inv)));
    EXPECT_EQ(s.second_bilinear, s.bilinear);
    EXPECT_EQ(s.second_bilinear_copy, s.second_bilinear);
    SoftFixedTriangle f;
    gfx_soft_setup_fill_fixed(&w, 0, &f);
    EXPECT_EQ(f.second_entry, &f.second_entry_copy);
    EXPECT_EQ(f.second_entry_copy.texels, detail_texels);
    EXPECT_EQ(f.detail_copy.id, 300u);

    // The largest sizes keep their full-range limits.
    d.width = 32768;
    d.height = 32768;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.detail_limit[0], 0x7FFFFFFF);

    // Otherwise the detail is ignored: second_bilinear then means "no depth test".
    struct Case {
        u32 id;
        s32 width, height;
        u8 valid;
    } ignored[] = {{0, 32, 8, 1}, {300, 48, 8, 1}, {300, 32, 12, 1}, {300, 32, 8, 0}, {4096, 32, 8, 1}};
    for (const Case& c : ignored) {
        d.width = c.width;
        d.height = c.height;
        d.valid = c.valid;
        gfx_soft_detail.id = c.id;
        for (u8 depth_test = 0; depth_test < 2; depth_test++) {
            gfx_soft_draw_state.depth_test = depth_test;
            ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
            EXPECT_EQ(w.setup.detail_on, 0) << c.id << " " << c.width << "x" << c.height;
            EXPECT_EQ(w.setup.detail_texels, nullptr);
            EXPECT_EQ(w.setup.second_bilinear, !depth_test);
            gfx_soft_setup_fill_fixed(&w, 0, &f);
            EXPECT_EQ(f.second_entry, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Shade, perspective and gradients.

TEST_F(Setup, FlatPerspectiveAndShadeFactors) {
    bind_texture(16, 16);
    struct Case {
        const char* name;
        u8 colours_differ;
        float q[3];
        u8 depth_test, hud;
        u8 flat, perspective, shade_perspective;
    } cases[] = {
        {"flat", 0, {1, 0.5f, 0.25f}, 1, 0, 1, 1, 0},
        {"shaded, perspective", 1, {1, 0.5f, 0.25f}, 1, 0, 0, 1, 1},
        {"one q of 0", 1, {1, 0.0f, 0.25f}, 1, 0, 0, 0, 0},
        {"one negative q", 1, {-1, 0.5f, 0.25f}, 1, 0, 0, 0, 0},
        {"no depth test", 1, {1, 0.5f, 0.25f}, 0, 0, 0, 1, 0},
        {"HUD", 1, {1, 0.5f, 0.25f}, 1, 1, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_soft_draw_state.depth_test = c.depth_test;
        gfx_soft_hud_flag = c.hud;
        u8 g1 = c.colours_differ ? 200 : 20;
        BatchVertex p[3] = {vtx(2, 2, 10, 20, 30, 40, 0.5f, c.q[0], 0.5f, 0.25f),
                            vtx(40, 6, 10, g1, 30, 40, 0.5f, c.q[1], 1.0f, 0.5f),
                            vtx(9, 35, 10, 20, 30, 40, 0.5f, c.q[2], 0.0f, 1.0f)};
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        const SpanSetup& s = w.setup;
        EXPECT_EQ(w.tri.flat, c.flat);
        EXPECT_EQ(s.perspective, c.perspective);
        EXPECT_EQ(w.tri.perspective, c.perspective);
        EXPECT_EQ(s.shade_perspective, c.shade_perspective);
        for (int i = 0; i < 3; i++) {
            const float f = c.shade_perspective ? p[i].q : 1.0f;
            EXPECT_EQ(w.vert_green[i], p[i].g * f);
            EXPECT_EQ(w.vert_sq[i], c.perspective ? p[i].s * p[i].q : p[i].s);
            EXPECT_EQ(w.vert_q[i], p[i].q);
        }
        if (c.flat) {
            EXPECT_EQ(s.dr_dx, 0.0f);
            EXPECT_EQ(s.dg_dx, 0.0f);
            EXPECT_EQ(s.db_dx, 0.0f);
            EXPECT_EQ(s.da_dx, 0.0f);
            for (s32 l : s.dcolour_dx_fixed) EXPECT_EQ(l, 0);
            const float want[4] = {30, 20, 10, 40};
            EXPECT_EQ(0, memcmp(w.tri.flat_colour, want, sizeof(want)));
        }
        const BatchVertex* v[3] = {&p[0], &p[1], &p[2]};
        const s32 clip[4] = {0, 0, W, H};
        if (!c.shade_perspective && !c.perspective) check_records(w, reference(v, clip), v);
    }
}

// 16.16 colour gradients are truncated and saturate; NaN gives 0.
TEST_F(Setup, FixedColourGradientsSaturate) {
    // One pixel wide: 255 over 1/65536 of a pixel and more.
    BatchVertex p[3] = {vtx(10.0f, 10.0f, 0, 255, 0, 0), vtx(10.00001f, 10.0f, 255, 0, 0, 0),
                        vtx(10.0f, 20.0f, 0, 255, 0, 0)};
    SoftSetupWork w;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_GT(w.setup.dr_dx, 32768.0f);
    EXPECT_EQ(w.setup.dcolour_dx_fixed[2], 0x7FFFFFFF);
    EXPECT_EQ(w.setup.dcolour_dx_fixed[1], (s32)0x80000000);
    EXPECT_EQ(w.setup.dcolour_dx_fixed[0], 0);

    // Sides of 2^20 pixels: 255 / 2^20 per pixel is 15.9375 in 16.16 units,
    // truncated towards zero either way.
    const float side = 1048576.0f;
    BatchVertex q[3] = {vtx(0, 0, 0, 255, 0, 0), vtx(side, 0, 255, 0, 128, 0), vtx(0, side, 0, 255, 0, 0)};
    ASSERT_EQ(gfx_soft_setup_prepare(&q[0], &q[1], &q[2], &w), 0);
    EXPECT_EQ(w.setup.dr_dx, 255.0f / side);
    EXPECT_EQ(w.setup.dcolour_dx_fixed[2], 15);
    EXPECT_EQ(w.setup.dcolour_dx_fixed[1], -15);
    EXPECT_EQ(w.setup.dcolour_dx_fixed[0], 8);
    EXPECT_EQ(w.setup.dcolour_dx_fixed[3], 0);

    // A fog factor that is not a number.
    gfx_soft_draw_state.fog_from_z = 1;
    gfx_soft_draw_state.fog_multiplier = 1.0f;
    q[1].z = NAN;
    ASSERT_EQ(gfx_soft_setup_prepare(&q[0], &q[1], &q[2], &w), 0);
    EXPECT_TRUE(std::isnan(w.setup.da_dx));
    EXPECT_EQ(w.setup.dcolour_dx_fixed[3], 0);
}

// Depth: the fixed step is limited to a slope of 6; decal tolerances.
TEST_F(Setup, DepthStepAndDecalTolerance) {
    struct Case {
        float z1;           // depth of P1 (P0 and P2 at 0), P1 one pixel step per unit x
        s32 dz_dx_fixed;
        u8 decal;
        s32 decal_mode;
    } cases[] = {
        {0.0f, 0, 1, 4},
        {0.5f, 8388480, 0, 0},
        {-0.5f, -8388480, 0, 0},
        {6.0f, 100661760, 0, 0},
        {40.0f, 100661760, 0, 0},
        {-40.0f, -100661760, 0, 0},
        {5.0f / 262140, 5 * 16776960 / 262140, 1, 8},
        {1.0f / 262140, 16776960 / 262140, 1, 4},
        {0.001f, 16776, 1, 512},
        {0.3f, 5033088, 1, 131072},
    };
    for (const Case& c : cases) {
        gfx_soft_draw_state.decal = c.decal;
        // dz/dx = z1 (P1 one unit to the right of P0), dz/dy = 0.
        BatchVertex p[3] = {vtx(10, 10, 1, 1, 1, 1, 0.0f), vtx(11, 10, 1, 1, 1, 1, c.z1),
                            vtx(10, 11, 1, 1, 1, 1, 0.0f)};
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        EXPECT_FLOAT_EQ(w.setup.dz_dx, c.z1);
        EXPECT_NEAR(w.setup.dz_dx_fixed, c.dz_dx_fixed, 1) << c.z1;
        EXPECT_EQ(w.setup.decal_mode, c.decal_mode) << c.z1;
    }
    // The slope in y counts for the decal too.
    gfx_soft_draw_state.decal = 1;
    BatchVertex p[3] = {vtx(10, 10, 1, 1, 1, 1, 0.0f), vtx(11, 10, 1, 1, 1, 1, 0.0f),
                        vtx(10, 11, 1, 1, 1, 1, -3.0f / 262140)};
    SoftSetupWork w;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.dz_dx_fixed, 0);
    EXPECT_EQ(w.setup.decal_mode, 4);
    p[1].z = 2.0f / 262140;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.decal_mode, 8);
    // A depth that is not finite: an infinite slope stops at the limit, NaN
    // gives no step.
    gfx_soft_draw_state.decal = 0;
    const struct {
        float z1;
        s32 dz_dx_fixed;
    } unbounded[] = {{INFINITY, 100661760}, {-INFINITY, -100661760}, {NAN, 0}};
    for (const auto& c : unbounded) {
        BatchVertex q[3] = {vtx(10, 10, 1, 1, 1, 1, 0.0f), vtx(11, 10, 1, 1, 1, 1, c.z1),
                            vtx(10, 11, 1, 1, 1, 1, 0.0f)};
        ASSERT_EQ(gfx_soft_setup_prepare(&q[0], &q[1], &q[2], &w), 0);
        EXPECT_NEAR(w.setup.dz_dx_fixed, c.dz_dx_fixed, 1) << c.z1;
    }
}

// A depth slope of exactly a power of two takes the next one up: the
// tolerance lies above the slope, never on it (at least 4; 131072 above 65536).
TEST_F(Setup, DecalToleranceAboveASlopeOfExactlyAPowerOfTwo) {
    gfx_soft_draw_state.decal = 1;
    const struct {
        float slope;
        s32 decal_mode;
    } cases[] = {{4.0f, 8}, {16.0f, 32}, {1024.0f, 2048}, {65536.0f, 131072}};
    for (const auto& c : cases) {
        // dz/dx = z1 and dz/dy = 0: the slope is z1 * 262140, made exact.
        float z1 = c.slope / 262140.0f;
        for (int i = 0; i < 64 && z1 * 262140.0f != c.slope; i++)
            z1 = nextafterf(z1, z1 * 262140.0f < c.slope ? 1.0f : 0.0f);
        ASSERT_EQ(z1 * 262140.0f, c.slope);
        BatchVertex p[3] = {vtx(10, 10, 1, 1, 1, 1, 0.0f), vtx(11, 10, 1, 1, 1, 1, z1),
                            vtx(10, 11, 1, 1, 1, 1, 0.0f)};
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        ASSERT_EQ(w.setup.dz_dx, z1);
        EXPECT_EQ(w.setup.decal_mode, c.decal_mode) << c.slope;
    }
}

// ---------------------------------------------------------------------------
// Fog, alpha stage, blend twice.

TEST_F(Setup, FogFromDepthAndTheFogSwitch) {
    gfx_soft_draw_state.fog_on = 1;
    gfx_soft_draw_state.fog_r = 200;
    gfx_soft_draw_state.fog_g = 100;
    gfx_soft_draw_state.fog_b = 50;
    BatchVertex p[3] = {vtx(2, 2, 9, 9, 9, 0, 0.25f), vtx(40, 6, 9, 9, 9, 0, 0.5f),
                        vtx(9, 35, 9, 9, 9, 0, 1.0f)};
    SoftSetupWork w;
    // Without a fog mode the fog goes off when every alpha is 0 ...
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.fog_on, 0);
    EXPECT_EQ(w.setup.cycle_mode, 2);
    // ... but not with one alpha set, nor with a mode.
    p[2].a = 1;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.fog_on, 1);
    EXPECT_EQ(w.setup.cycle_mode, 2);
    p[2].a = 0;
    gfx_soft_draw_state.fog_mode = 40;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.fog_on, 1);
    EXPECT_EQ(w.setup.fog_mode, 40);
    EXPECT_EQ(w.setup.cycle_mode, 3);
    const u16 want[4] = {50, 100, 200, 0};
    EXPECT_EQ(0, memcmp(w.setup.fog_colour, want, sizeof(want)));
    EXPECT_TRUE(w.tri.flat);

    // Fog from z: alpha = offset + multiplier * z, within +-16000; the
    // triangle is then no longer flat.
    gfx_soft_draw_state.fog_from_z = 1;
    gfx_soft_draw_state.fog_multiplier = 40000.0f;
    gfx_soft_draw_state.fog_offset = -20000.0f;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.vert_alpha[0], -10000.0f);
    EXPECT_EQ(w.vert_alpha[1], 0.0f);
    EXPECT_EQ(w.vert_alpha[2], 16000.0f);
    EXPECT_FALSE(w.tri.flat);
    static SoftFixedTriangle fixed;
    gfx_soft_setup_fill_fixed(&w, 0, &fixed);
    EXPECT_EQ(fixed.flat_argb[0], 0);
    p[0].z = -1.0f;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.vert_alpha[0], -16000.0f);
    gfx_soft_draw_state.fog_offset = 300.0f;
    gfx_soft_draw_state.fog_multiplier = 0.0f;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_TRUE(w.tri.flat);
    gfx_soft_setup_fill_fixed(&w, 0, &fixed);
    EXPECT_EQ(fixed.flat_argb[0], 255);
    EXPECT_EQ(fixed.flat_argb[1], 9);
}

TEST_F(Setup, AlphaStageCycleModeAndBackdrop) {
    BatchVertex p[3] = {vtx(2, 2), vtx(40, 6), vtx(9, 35)};
    gfx_soft_frame.clear_colour = 0xAB123456;
    SoftSetupWork w;
    // Alpha sources.
    struct Cycle {
        u32 cc_id;
        u8 two_cycle;
        s32 mode;
    } cycles[] = {
        {CONST_ONLY, 0, 2},
        {TEXEL_TIMES_CONST, 0, 0},
        {5 | 5 << 12, 0, 1},
        {5 | 5 << 12, 1, 0},
    };
    for (const Cycle& c : cycles) {
        use_shader(c.cc_id);
        gfx_soft_draw_state.two_cycle = c.two_cycle;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        EXPECT_EQ(w.setup.cycle_mode, c.mode) << std::hex << c.cc_id;
    }
    gfx_soft_current_shader = nullptr;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.cycle_mode, 2);
    EXPECT_EQ(w.setup.coverage_level, 8);
    EXPECT_EQ(w.setup.edge_flags, 1);
    EXPECT_EQ(w.setup.backdrop, 0x123456);
    EXPECT_EQ(w.setup.backdrop_mask, 0xFFFFFF);
    gfx_soft_targets.same_size = 0;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.backdrop, 0);
    EXPECT_EQ(w.setup.backdrop_mask, 0xFFFFFF);

    // Option bit 26: coverage 85, and edge recording when everything for it is there.
    gfx_soft_draw_state.edge_mode = 1;
    gfx_soft_frame.edge_marks_size = W * H;
    struct Edge {
        u8 depth_test, edge_mode, edge_tint;
        u32 marks;
        u8 record;
    } edges[] = {
        {1, 1, 1, W * H, 1}, {0, 1, 1, W * H, 0}, {1, 0, 1, W * H, 0},
        {1, 1, 0, W * H, 0}, {1, 1, 1, W * H - 1, 0},
    };
    for (const Edge& e : edges) {
        use_shader(CONST_ONLY | 1u << 26);
        gfx_soft_draw_state.depth_test = e.depth_test;
        gfx_soft_draw_state.edge_mode = e.edge_mode;
        gfx_soft_switches.option[GFX_SOFT_OPT_EDGETINT] = e.edge_tint;
        gfx_soft_frame.edge_marks_size = e.marks;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        EXPECT_EQ(w.setup.coverage_level, 85);
        EXPECT_EQ(w.setup.edge_flags, 0);
        EXPECT_EQ(w.setup.edge_record, e.record);
        EXPECT_EQ(w.setup.backdrop_mask, e.record ? 0 : 0xFFFFFF);
        EXPECT_EQ(w.setup.backdrop, 0);
    }
}

TEST_F(Setup, BlendTwiceIsTakenByBlendedDepthTestedTexturedDrawsWithoutDepthWrites) {
    BatchVertex p[3] = {vtx(2, 2), vtx(40, 6), vtx(9, 35)};
    struct Case {
        u8 marked, use_alpha, depth_test, textured, depth_write;
        u8 taken;
    } cases[] = {
        {1, 1, 1, 1, 0, 1}, {0, 1, 1, 1, 0, 0}, {1, 0, 1, 1, 0, 0},
        {1, 1, 0, 1, 0, 0}, {1, 1, 1, 0, 0, 0}, {1, 1, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        bind_texture(16, 16).valid = c.textured;
        gfx_soft_blend_twice = c.marked;
        gfx_soft_draw_state.use_alpha = c.use_alpha;
        gfx_soft_draw_state.depth_test = c.depth_test;
        gfx_soft_draw_state.depth_write = c.depth_write;
        SoftSetupWork w;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        EXPECT_EQ(w.blend_twice_taken, c.taken);
        EXPECT_EQ(w.setup.fog_blend, c.taken);
        EXPECT_EQ(w.setup.depth_write, c.depth_write);
        EXPECT_EQ(w.setup.use_alpha, c.use_alpha);
        EXPECT_EQ(w.setup.zskip_step, c.depth_test ? 4 : 0);
    }
    gfx_soft_switches.option[GFX_SOFT_OPT_ZSKIP] = 0;
    SoftSetupWork w;
    ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
    EXPECT_EQ(w.setup.zskip_step, 0);
}

// ---------------------------------------------------------------------------
// Switches read once per process, and the hand-over after the setup.

TEST_F(Setup, SetupSwitchesChangeFilteringShadeDepthAndDecal) {
    if (in_scenario("switches")) {
        gfx_soft_read_nearw();  // as the renderer's init does
        const std::string hudtri = getenv("ZUL_HUDTRI") ? getenv("ZUL_HUDTRI") : "";
        TextureArenaEntry& e = bind_texture(16, 16);
        gfx_soft_hud_flag = 1;
        BatchVertex p[3] = {vtx(2, 2, 1, 2, 3, 4, 0.0f, 0.5f), vtx(10, 2, 9, 9, 9, 9, 80.0f, 0.5f),
                            vtx(2, 30, 1, 2, 3, 4, 0.0f, 0.5f)};
        SoftSetupWork w;
        for (u8 linear = 0; linear < 2; linear++) {
            e.linear = linear;
            ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
            u8 want = hudtri == "1" || (hudtri == "2" && linear);
            EXPECT_EQ(w.setup.bilinear, want) << hudtri << " linear " << (int)linear;
        }
        gfx_soft_hud_flag = 0;
        gfx_soft_draw_state.decal = 1;
        ASSERT_EQ(gfx_soft_setup_prepare(&p[0], &p[1], &p[2], &w), 0);
        EXPECT_EQ(w.setup.bilinear, 1);
        const bool off = getenv("ZUL_PSHADE") != nullptr;  // set to "0" together
        EXPECT_EQ(w.setup.shade_perspective, off ? 0 : 1);
        EXPECT_EQ(w.setup.perspective, 1);
        EXPECT_EQ(w.setup.dz_dx_fixed, off ? 16776960 : 100661760);
        EXPECT_EQ(w.setup.decal_mode, off ? 4 : 131072);
        return;
    }
    struct Case {
        const char* hudtri;
        bool others_off;
    } cases[] = {{nullptr, false}, {"1", true}, {"2", false}, {"7", false}, {"0", false}};
    for (const Case& c : cases) {
        std::vector<EnvChange> env;
        env.push_back(c.hudtri ? EnvChange{"ZUL_HUDTRI", c.hudtri} : EnvChange{"ZUL_HUDTRI", "", true});
        for (const char* name : {"ZUL_PSHADE", "ZUL_NEARW", "ZUL_DECALDZ"})
            env.push_back(c.others_off ? EnvChange{name, "0"} : EnvChange{name, "", true});
        ChildResult r = run_scenario("Setup.SetupSwitchesChangeFilteringShadeDepthAndDecal", "switches", env);
        EXPECT_EQ(r.status, 0) << (c.hudtri ? c.hudtri : "unset") << "\n" << r.out << r.err;
    }
}

// A kept triangle goes on to the pipeline choice and its route: the taken
// double blend leaves the lean kinds to the general pipeline, not there yet,
// whose placeholder stops the program.
TEST_F(Setup, AKeptTriangleIsHandedToTheRoute) {
    if (in_scenario("route")) {
        bind_texture(16, 16);
        gfx_soft_draw_state.use_alpha = 1;
        gfx_soft_draw_state.depth_write = 0;
        gfx_soft_blend_twice = 1;
        gfx_soft_blend_twice_taken = 1;
        BatchVertex p[3] = {vtx(2, 2), vtx(40, 6), vtx(9, 35)};
        BatchVertex flat[3] = {vtx(2, 2), vtx(40, 2), vtx(60, 2)};
        EXPECT_EQ(gfx_soft_setup_triangle(&flat[0], &flat[1], &flat[2]), -1);
        EXPECT_EQ(gfx_soft_blend_twice_taken, 0);
        fprintf(stderr, "before\n");
        gfx_soft_setup_triangle(&p[0], &p[1], &p[2]);
        fprintf(stderr, "taken %d\n", gfx_soft_blend_twice_taken);
        return;
    }
    // The kept triangle goes through the choice to a walker and its
    // pipeline, and the setup reports the double blend to the batch.
    ChildResult r = run_scenario("Setup.AKeptTriangleIsHandedToTheRoute", "route", {{"PORT_SOFT_STUBS", "", true}});
    EXPECT_EQ(r.status, 0) << r.err;
    // The worker decision (made at the first split test) may print between.
    const size_t before = r.err.find("before\n");
    ASSERT_NE(before, std::string::npos) << r.err;
    EXPECT_NE(r.err.find("taken 1\n", before), std::string::npos) << r.err;
}

}  // namespace
