// Triangle clipping against a double-precision reference: the same planes in
// the same order, every output vertex inside them and the clipped area kept.
#include <cmath>
#include <cstring>
#include <random>

#include "gfx_fixture.h"
#include "gfx/gfx_triangles.h"

namespace {

struct P {
    double x, y, z, w;
};

// Sutherland-Hodgman in double; edges walked from vertex 0 to vertex 1.
std::vector<P> clip_plane(const std::vector<P>& in, const double pl[4]) {
    std::vector<P> out;
    size_t n = in.size();
    auto d = [&](const P& p) { return pl[0] * p.x + pl[1] * p.y + pl[2] * p.z + pl[3] * p.w; };
    for (size_t i = 0; i < n; i++) {
        const P& a = in[i];
        const P& b = in[(i + 1) % n];
        double da = d(a), db = d(b);
        bool a_in = da <= 1e-8, b_in = db <= 1e-8;
        if (a_in != b_in) {
            double t = da / (da - db);
            out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
        }
        if (b_in) out.push_back(b);
    }
    return out;
}

std::vector<std::vector<double>> planes(double eps, double g, bool guard) {
    std::vector<std::vector<double>> p = {{0, 0, 0, -1}};  // d = eps - w, as (0,0,0,-1) . p + eps
    if (guard) {
        p.push_back({1, 0, 0, -g}), p.push_back({-1, 0, 0, -g}), p.push_back({0, 1, 0, -g}), p.push_back({0, -1, 0, -g});
    } else {
        p.push_back({-1, 0, 0, -1}), p.push_back({1, 0, 0, -1}), p.push_back({0, -1, 0, -1}), p.push_back({0, 1, 0, -1});
    }
    p.push_back({0, 0, 1, -1});
    return p;
}

std::vector<P> clip_reference(std::vector<P> poly, double eps, double g, bool guard) {
    auto ps = planes(eps, g, guard);
    // The near-w pass: a plane whose distance is eps - w.
    {
        std::vector<P> out;
        size_t n = poly.size();
        for (size_t i = 0; i < n; i++) {
            const P& a = poly[i];
            const P& b = poly[(i + 1) % n];
            double da = eps - a.w, db = eps - b.w;
            bool a_in = da <= 1e-8, b_in = db <= 1e-8;
            if (a_in != b_in) {
                double t = da / (da - db);
                out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
            }
            if (b_in) out.push_back(b);
        }
        poly = out;
    }
    for (size_t k = 1; k < ps.size(); k++) poly = clip_plane(poly, ps[k].data());
    return poly;
}

double projected_area(const std::vector<P>& poly) {
    double a = 0;
    for (size_t i = 0; i < poly.size(); i++) {
        const P& p = poly[i];
        const P& q = poly[(i + 1) % poly.size()];
        a += p.x / p.w * (q.y / q.w) - q.x / q.w * (p.y / p.w);
    }
    return fabs(a) / 2;
}

GfxVertex vertex(const P& p) {
    GfxVertex v = {};
    v.clip[0] = (float)p.x, v.clip[1] = (float)p.y, v.clip[2] = (float)p.z, v.clip[3] = (float)p.w;
    return v;
}

class Clip : public GfxTest {};

TEST_F(Clip, RandomTrianglesAgreeWithTheReference) {
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> xy(-60, 60), z(-30, 40), w(-10, 30);
    for (bool guard : {true, false}) {
        ScopedEnv edges("ZUL_CLIPEDGES", guard ? nullptr : "1");
        gfx_switches_forget();
        gfx_rdp.clip_ratio = 2;
        double eps = gfx_near_epsilon();
        int clipped = 0;
        for (int k = 0; k < 400; k++) {
            P p[3];
            for (P& q : p) q = {xy(rng), xy(rng), z(rng), w(rng)};
            // Round to floats first so both sides start from the same numbers.
            for (P& q : p) q = {(float)q.x, (float)q.y, (float)q.z, (float)q.w};
            GfxVertex v[3] = {vertex(p[0]), vertex(p[1]), vertex(p[2])};
            const GfxVertex* list[30];
            u32 n = 0;
            gfx_clip_triangle(list, &n, &v[0], &v[1], &v[2]);
            std::vector<P> ref = clip_reference({p[0], p[1], p[2]}, eps, 2, guard);
            SCOPED_TRACE(k);
            if (ref.size() < 3) {
                EXPECT_EQ(n, 0u);
                continue;
            }
            clipped++;
            ASSERT_EQ(n, 3 * (ref.size() - 2));
            double area = 0;
            for (u32 t = 0; t < n; t += 3) {
                std::vector<P> tri;
                for (u32 j = 0; j < 3; j++) {
                    const float* c = list[t + j]->clip;
                    tri.push_back({c[0], c[1], c[2], c[3]});
                    // Inside every plane, to the precision of floats.
                    double tol = 1e-4 * (1 + fabs(c[3]) + fabs(c[0]) + fabs(c[1]));
                    EXPECT_GE(c[3], eps - tol);
                    double lim = guard ? 2 * c[3] : c[3];
                    EXPECT_LE(fabs(c[0]), lim + tol);
                    EXPECT_LE(fabs(c[1]), lim + tol);
                    EXPECT_LE(c[2], c[3] + tol);
                }
                area += projected_area(tri);
            }
            // The fan covers the reference polygon.
            double want = projected_area(ref);
            EXPECT_NEAR(area, want, 1e-3 * (1 + want));
        }
        EXPECT_GT(clipped, 100);
    }
}

TEST_F(Clip, NamedCases) {
    gfx_rdp.clip_ratio = 2;
    const GfxVertex* list[30];
    u32 n = 0;
    // One vertex at w = 0 and two at w = 10: a quadrilateral cut at w = 1/64,
    // two triangles sharing the first vertex.
    GfxVertex a = vertex({0, 0, 0, 0}), b = vertex({1, 0, 0, 10}), c = vertex({0, 1, 0, 10});
    gfx_clip_triangle(list, &n, &a, &b, &c);
    ASSERT_EQ(n, 6u);
    EXPECT_EQ(memcmp(list[0]->clip, list[3]->clip, sizeof list[0]->clip), 0);
    int cut = 0;
    for (u32 k = 0; k < n; k++) cut += list[k]->clip[3] == 1.0f / 64;
    EXPECT_EQ(cut, 3);  // the two cut points, one of them twice

    // A vertex exactly on the guard plane adds no crossing point.
    GfxVertex d = vertex({2, 0, 0, 1}), e = vertex({0, 0, 0, 1}), f = vertex({0, 1, 0, 1});
    gfx_clip_triangle(list, &n, &d, &e, &f);
    EXPECT_EQ(n, 3u);

    // Crossing x = w: mode 1 cuts there, mode 2 only beyond x = 2w.
    GfxVertex g = vertex({0, 0, 0, 1}), h = vertex({1.5, 0, 0, 1}), i = vertex({0, 1, 0, 1});
    gfx_clip_triangle(list, &n, &g, &h, &i);
    EXPECT_EQ(n, 3u);
    {
        ScopedEnv edges("ZUL_CLIPEDGES", "1");
        gfx_switches_forget();
        gfx_clip_triangle(list, &n, &g, &h, &i);
        ASSERT_EQ(n, 6u);
        float most = 0;
        for (u32 k = 0; k < n; k++) most = std::max(most, list[k]->clip[0]);
        EXPECT_FLOAT_EQ(most, 1.0f);
    }
    // With ZUL_NEARCLIP off, z = -0.97 w is a plane.
    {
        ScopedEnv near("ZUL_NEARCLIP", "0");
        gfx_switches_forget();
        GfxVertex j = vertex({0, 0, -5, 2}), k = vertex({0.5, 0, 0, 2}), l = vertex({0, 0.5, 0, 2});
        gfx_clip_triangle(list, &n, &j, &k, &l);
        ASSERT_EQ(n, 6u);
        for (u32 m = 0; m < n; m++) EXPECT_GE(list[m]->clip[2], -0.97f * list[m]->clip[3] - 1e-5f);
    }
}

}  // namespace
