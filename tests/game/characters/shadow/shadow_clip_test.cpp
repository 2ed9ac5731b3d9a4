// Shadow ground triangles clipped into the light's volume, compared with a
// plain double-precision clipper: every vertex inside, the covered picture
// area kept, the four split quadrants adding up to the whole; and the
// settings per map.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/shadow.h"

namespace {

struct P {
    double u, v, d;
};

// Half-spaces of the volume as a.u + b.v + c.d + e < 0.
std::vector<P> clipRef(std::vector<P> poly, double a, double b, double c, double e) {
    std::vector<P> out;
    auto f = [&](const P& p) { return a * p.u + b * p.v + c * p.d + e; };
    for (size_t i = 0; i < poly.size(); i++) {
        const P& s = poly[(i + poly.size() - 1) % poly.size()];
        const P& t = poly[i];
        double fs = f(s), ft = f(t);
        if ((fs < 0) != (ft < 0)) {
            double k = fs / (fs - ft);
            out.push_back({s.u + (t.u - s.u) * k, s.v + (t.v - s.v) * k, s.d + (t.d - s.d) * k});
        }
        if (ft < 0) out.push_back(t);
    }
    return out;
}

// Area in picture coordinates (s, t) of a polygon given by its vertices.
template <typename Fs, typename Ft>
double area(size_t n, Fs s, Ft t) {
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        sum += s(i) * t(j) - s(j) * t(i);
    }
    return std::fabs(sum) / 2;
}

// Perimeter likewise. Truncating the vertices to whole picture units moves
// each by less than one unit per axis, which changes the area by at most
// about sqrt(2) x the perimeter: long thin pieces change most.
template <typename Fs, typename Ft>
double perimeter(size_t n, Fs s, Ft t) {
    double sum = 0;
    for (size_t i = 0; i < n; i++) {
        size_t j = (i + 1) % n;
        sum += std::hypot(s(j) - s(i), t(j) - t(i));
    }
    return sum;
}

double refS(const P& p) { return 1024 - p.u * 1020 / p.d; }
double refT(const P& p) { return 1024 + p.v * 1020 / p.d; }

double refArea(const std::vector<P>& poly) {
    return area(
        poly.size(), [&](size_t i) { return refS(poly[i]); }, [&](size_t i) { return refT(poly[i]); });
}

double refPerimeter(const std::vector<P>& poly) {
    return perimeter(
        poly.size(), [&](size_t i) { return refS(poly[i]); }, [&](size_t i) { return refT(poly[i]); });
}

double outArea(const ShadowDisplayVertex* v, int from, int to) {
    return area(
        (size_t)(to - from), [&](size_t i) { return (double)v[from + i].s; },
        [&](size_t i) { return (double)v[from + i].t; });
}

double outPerimeter(const ShadowDisplayVertex* v, int from, int to) {
    return perimeter(
        (size_t)(to - from), [&](size_t i) { return (double)v[from + i].s; },
        [&](size_t i) { return (double)v[from + i].t; });
}

TEST(ShadowClip, AgreesWithAReferenceClipperAndSplitsIntoQuadrants) {
    const double nearD = -60, farD = -350;
    shadowVolume.nearDepth = (float)nearD;
    shadowVolume.farDepth = (float)farD;
    shadowDarkness = 150;
    std::mt19937 rng(163);
    std::uniform_real_distribution<float> uv(-420, 420), depth(-450, -20);
    static s16 world[3][3] = {{10, 20, 30}, {-40, 5, 70}, {90, -15, 0}};
    int clipped = 0, empty = 0;
    for (int n = 0; n < 600; n++) {
        ShadowVertex rec[3];
        std::vector<P> poly;
        for (int k = 0; k < 3; k++) {
            rec[k] = {uv(rng), uv(rng), depth(rng), 0, (u32)(uintptr_t)world[k]};
            poly.push_back({rec[k].u, rec[k].v, rec[k].depth});
        }
        // The volume: |u| < -depth, |v| < -depth, far < depth < near.
        for (const double* pl : {(const double[]){0, -1, 1, 0}, (const double[]){1, 0, 1, 0},
                                 (const double[]){0, 1, 1, 0}, (const double[]){-1, 0, 1, 0},
                                 (const double[]){0, 0, -1, farD}, (const double[]){0, 0, 1, -nearD}})
            poly = clipRef(poly, pl[0], pl[1], pl[2], pl[3]);
        ShadowDisplayVertex out[4 * SHADOW_CLIP_MAX];
        s32 ends[SHADOW_PIECES];
        shadow_clipPolygon(rec, 3, out, ends, 0);
        for (int i = 1; i < SHADOW_PIECES; i++) EXPECT_EQ(ends[i], ends[0]);
        if (poly.size() < 3) {
            EXPECT_LT(ends[0], 3) << n;
            empty++;
            continue;
        }
        clipped += poly.size() > 3;
        ASSERT_EQ(ends[0], (int)poly.size()) << n;
        for (int i = 0; i < ends[0]; i++) {
            // Inside the picture (a margin of a texel for truncation) and
            // alpha within the darkness.
            EXPECT_GE(out[i].s, 4 - 32);
            EXPECT_LE(out[i].s, 2044 + 32);
            EXPECT_GE(out[i].t, 4 - 32);
            EXPECT_LE(out[i].t, 2044 + 32);
            EXPECT_LE(out[i].a, 150);
            EXPECT_EQ(out[i].r | out[i].g | out[i].b | out[i].flag, 0);
        }
        double whole = refArea(poly);
        EXPECT_NEAR(outArea(out, 0, ends[0]), whole, 2 + 1.5 * refPerimeter(poly)) << n;

        // The four quadrants around the volume's axis cover the same area.
        ShadowDisplayVertex parts[4 * SHADOW_CLIP_MAX];
        s32 q[SHADOW_PIECES];
        shadow_clipPolygon(rec, 3, parts, q, 1);
        double sum = 0, edges = 0;
        int from = 0;
        for (int i = 0; i < SHADOW_PIECES; i++) {
            ASSERT_GE(q[i], from);
            if (q[i] - from >= 3) {
                sum += outArea(parts, from, q[i]);
                edges += outPerimeter(parts, from, q[i]);
            }
            for (int k = from; k < q[i]; k++) {
                // Quadrant i: s on one side of the centre, t on one side
                // (u <= 0 gives s <= 1024 and v > 0 gives t < 1024, as the
                // depth ahead of the light is negative).
                bool sHigh = (i & 1) != 0, tHigh = (i & 2) != 0;
                if (sHigh) EXPECT_GE(parts[k].s, 1023); else EXPECT_LE(parts[k].s, 1024);
                if (tHigh) EXPECT_GE(parts[k].t, 1023); else EXPECT_LE(parts[k].t, 1024);
            }
            from = q[i];
        }
        EXPECT_NEAR(sum, whole, 4 + 1.5 * edges) << n;
    }
    EXPECT_GT(clipped, 50);
    EXPECT_GT(empty, 30);
}

TEST(ShadowClip, WorldPositionAndAlphaFollowTheEdge) {
    shadowVolume.nearDepth = -10;
    shadowVolume.farDepth = -110;
    shadowDarkness = 100;
    static s16 world[3][3] = {{0, 0, 0}, {100, 0, 0}, {0, 0, 100}};
    // Vertex 1 lies beyond the far limit: the edges to it are cut at depth -110.
    ShadowVertex rec[3] = {{0, 0, -20, 0, (u32)(uintptr_t)world[0]},
                           {0, 0, -210, 0, (u32)(uintptr_t)world[1]},
                           {5, 5, -20, 0, (u32)(uintptr_t)world[2]}};
    ShadowDisplayVertex out[SHADOW_CLIP_MAX];
    s32 ends[SHADOW_PIECES];
    shadow_clipPolygon(rec, 3, out, ends, 0);
    ASSERT_EQ(ends[0], 4);
    int far = 0;
    for (int i = 0; i < 4; i++) {
        if (out[i].a != 0) continue;
        far++;
        EXPECT_NEAR(out[i].x, 47, 1);  // (210 - 110) / 190 of the way back... 90/190 along
    }
    EXPECT_EQ(far, 2);
    EXPECT_EQ(out[0].a, 90);  // depth -20: 100 - 100 x 10 / 100
}

TEST(ShadowReset, SettingsPerMap) {
    struct Case {
        s32 map, budgetMax, growBelow, budgetMin, depthScale;
        u8 lightsOff, perCharacter, steep, visibleOnly;
    } cases[] = {{1, 600, 180, 90, 1016, 0, 1, 1, 1},     {20, 600, 180, 90, 1016, 0, 1, 1, 0},
                 {33, 4800, 4799, 4798, 1010, 1, 4, 0, 1}, {34, 2400, 2399, 2398, 1016, 0, 4, 0, 1},
                 {41, 1200, 600, 300, 1016, 0, 1, 1, 1}};
    for (const Case& c : cases) {
        shadow_reset(c.map);
        EXPECT_EQ(shadowSettings.budgetMax, c.budgetMax) << c.map;
        EXPECT_EQ(shadowSettings.growBelow, c.growBelow) << c.map;
        EXPECT_EQ(shadowSettings.budgetMin, c.budgetMin) << c.map;
        EXPECT_EQ(shadowSettings.depthScale, c.depthScale) << c.map;
        EXPECT_EQ(shadowSettings.lightsOff, c.lightsOff) << c.map;
        EXPECT_EQ(shadowSettings.perCharacter, c.perCharacter) << c.map;
        EXPECT_EQ(shadowSettings.steepLight, c.steep) << c.map;
        EXPECT_EQ(shadowSettings.visibleOnly, c.visibleOnly) << c.map;
        EXPECT_EQ(shadowSettings.lightScale, 1.0f);
    }
}

}  // namespace
