// The row walker of the float-edge record: runs and start values handed to a
// recording span function, checked against the double-precision reference.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/soft/soft_walk_bands.h"
#include "gfx/soft/soft_walk_rows.h"
#include "walk_support.h"

namespace {

using namespace walk;

struct SpanCall {
    u32* colour;
    u16* depth;
    s32 n;
    float v[9];  // z, red, green, blue, alpha, s/w, t/w, 1/w, w
};
std::vector<SpanCall> calls;

// Records the call and fills the run with its start colour.
void recording_span(const SpanSetup*, u32* colour, u16* depth, s32 n, float z, float red,
                    float green, float blue, float alpha, float sw, float tw, float q, float w) {
    calls.push_back({colour, depth, n, {z, red, green, blue, alpha, sw, tw, q, w}});
    const u32 c = 0xFF000000u | (u32)lrintf(red) << 16 | (u32)lrintf(green) << 8 | (u32)lrintf(blue);
    for (s32 i = 0; i < n; i++) colour[i] = c;
}

const u32 CLEAR = 0xFF000000u;

class WalkRows : public Scene {
protected:
    SoftSetupWork work;

    SoftTriangle* prepare(const BatchVertex& a, const BatchVertex& b, const BatchVertex& c) {
        if (gfx_soft_setup_prepare(&a, &b, &c, &work) < 0) return nullptr;
        work.tri.span_fn = &recording_span;
        return &work.tri;
    }
};

// A fan of flat triangles: every pixel whose centre the reference puts
// inside (away from the edges) is drawn in its triangle's colour, once.
TEST_F(WalkRows, FlatFanMatchesTheReference) {
    target(40, 40, CLEAR);
    const double cx = 20.2, cy = 19.7;
    const int spokes = 6;
    std::vector<u32> want((size_t)width * height, CLEAR);
    std::vector<int> near_any((size_t)width * height, 0);
    s32 total = 0;
    calls.clear();
    for (int k = 0; k < spokes; k++) {
        const double a0 = 2 * M_PI * (k + 0.3) / spokes, a1 = 2 * M_PI * (k + 1.3) / spokes;
        RefTri t = {{cx, (float)(cx + 18 * cos(a0)), (float)(cx + 18 * cos(a1))},
                    {cy, (float)(cy + 18 * sin(a0)), (float)(cy + 18 * sin(a1))}};
        t.x[0] = (float)t.x[0];
        t.y[0] = (float)t.y[0];
        const u8 r = (u8)(30 + 35 * k), g = (u8)(220 - 30 * k), b = (u8)(11 * k);
        SoftTriangle* tri = prepare(vtx((float)t.x[0], (float)t.y[0], 0.5f, r, g, b),
                                    vtx((float)t.x[1], (float)t.y[1], 0.5f, r, g, b),
                                    vtx((float)t.x[2], (float)t.y[2], 0.5f, r, g, b));
        ASSERT_NE(tri, nullptr);
        total += gfx_soft_walk_rows(tri, work.y_min, work.y_end);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                bool near = false;
                if (ref_inside(t, x, y, false, &near, 1e-4))
                    want[(size_t)y * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
                near_any[(size_t)y * width + x] |= near;
            }
    }
    int bad = 0;
    for (size_t i = 0; i < want.size(); i++) bad += colour[i] != want[i] && !near_any[i];
    EXPECT_EQ(bad, 0);
    s32 handed = 0;
    for (const SpanCall& c : calls) handed += c.n;
    EXPECT_EQ(total, handed);
    if (bad) dump_on_failure("walk_rows_fan", colour.data(), want.data(), width, height);
}

// The start values of each run are the interpolants at the centre of its
// first pixel: shaded colour, depth, s/w, t/w, 1/w and w.
TEST_F(WalkRows, StartValuesAreTheInterpolantsAtTheFirstPixel) {
    static u32 tex[4 * 4];
    target(32, 32, CLEAR);
    bind_texture(tex, 4, 4, 0);
    const RefTri t = {{2.25, 29.5, 6.75}, {1.5, 9.25, 30.0}};
    const float z[3] = {0.2f, 0.6f, 0.9f}, q[3] = {1.0f, 0.5f, 0.25f};
    const float s[3] = {0.0f, 1.0f, 0.3f}, tt[3] = {0.0f, 0.2f, 1.0f};
    const u8 r[3] = {250, 10, 90}, g[3] = {5, 200, 60}, b[3] = {100, 40, 220};
    BatchVertex v[3];
    for (int i = 0; i < 3; i++) v[i] = vtx((float)t.x[i], (float)t.y[i], z[i], r[i], g[i], b[i], 255, q[i], s[i], tt[i]);
    SoftTriangle* tri = prepare(v[0], v[1], v[2]);
    ASSERT_NE(tri, nullptr);
    ASSERT_TRUE(tri->perspective);
    calls.clear();
    gfx_soft_walk_rows(tri, work.y_min, work.y_end);
    ASSERT_FALSE(calls.empty());
    const bool pshade = work.setup.shade_perspective;
    for (const SpanCall& c : calls) {
        const s32 index = (s32)(c.colour - colour.data());
        const int x = index % width, y = index / width;
        ASSERT_EQ(c.depth, depth.data() + index);
        double w[3];
        ref_weights(t, x, y, w);
        auto at = [&](auto f) { return w[0] * f(0) + w[1] * f(1) + w[2] * f(2); };
        const double qv = at([&](int i) { return (double)q[i]; });
        const double f = pshade ? 1.0 : 0.0;
        auto shade = [&](const u8* ch) { return at([&](int i) { return ch[i] * (f ? q[i] : 1.0f); }); };
        const double want[9] = {at([&](int i) { return (double)z[i]; }), shade(r), shade(g), shade(b),
                                at([&](int i) { return 255.0 * (f ? q[i] : 1.0f); }),
                                at([&](int i) { return (double)s[i] * q[i]; }),
                                at([&](int i) { return (double)tt[i] * q[i]; }), qv, 1.0 / qv};
        for (int k = 0; k < 9; k++)
            EXPECT_NEAR(c.v[k], want[k], 1e-3 * (1 + std::fabs(want[k]))) << "value " << k << " at " << x << "," << y;
    }
}

// Hand-made records: empty ranges, an edge that does not move along a row,
// the ninth float and the coverage map.
TEST_F(WalkRows, RangesStaticEdgesWAndCoverage) {
    target(16, 16, CLEAR);
    SoftTriangle* tri = prepare(vtx(0, 0), vtx(16, 0), vtx(0, 16));
    ASSERT_NE(tri, nullptr);
    calls.clear();
    EXPECT_EQ(gfx_soft_walk_rows(tri, 4, 4), 0);
    EXPECT_EQ(gfx_soft_walk_rows(tri, 9, 2), 0);
    EXPECT_TRUE(calls.empty());

    // Coverage: exactly the bytes of each run become 1.
    std::vector<u8> cov((size_t)width * height, 0);
    tri->coverage = cov.data();
    const s32 n = gfx_soft_walk_rows(tri, 0, 3);
    s32 marked = 0;
    for (const SpanCall& c : calls) {
        const s32 index = (s32)(c.colour - colour.data());
        for (s32 i = 0; i < c.n; i++) EXPECT_EQ(cov[index + i], 1);
        marked += c.n;
    }
    s32 ones = 0;
    for (u8 b : cov) ones += b;
    EXPECT_EQ(ones, marked);
    EXPECT_EQ(n, marked);
    tri->coverage = nullptr;

    // An edge of mode 2 with a negative row value skips every row.
    SoftTriangle copy = *tri;
    copy.fill_mode[0] = 2;
    copy.edge0[0] = -copy.sign;  // the row value is sign * c
    copy.edge0[1] = 0.0f;
    calls.clear();
    EXPECT_EQ(gfx_soft_walk_rows(&copy, 0, 16), 0);
    EXPECT_TRUE(calls.empty());

    // The ninth float: 0 without perspective, 0 when 1/w is tiny, else 1 / (1/w).
    struct Case {
        u8 perspective;
        float q;
        float want_w;
    };
    const Case cases[] = {{0, 0.5f, 0.0f}, {1, 1e-13f, 0.0f}, {1, 0.5f, 2.0f}};
    for (const Case& k : cases) {
        copy = *tri;
        copy.perspective = k.perspective;
        // Make 1/w constant: the sum of the three edge values is the doubled
        // area over the triangle, so each coefficient is q / |A|.
        const float area = std::fabs(work.area);
        copy.tex_k0[2] = copy.tex_k1[2] = copy.tex_k2[2] = k.q / area;
        calls.clear();
        gfx_soft_walk_rows(&copy, 5, 6);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_NEAR(calls[0].v[7], k.q, k.q * 1e-5);
        EXPECT_NEAR(calls[0].v[8], k.want_w, 1e-5) << (int)k.perspective << " " << k.q;
    }
}

// The coverage fill sets exactly the run's bytes for every length form:
// one to three bytes, four to seven, one group of eight, two overlapping
// groups, and more.
TEST(WalkRowsCoverage, FillSetsExactlyTheRunsBytes) {
    for (s32 n = 1; n <= 26; n++) {
        u8 bytes[40];
        memset(bytes, 0, sizeof bytes);
        gfx_soft_fill_coverage(bytes + 5, n);
        for (s32 i = 0; i < (s32)sizeof bytes; i++)
            EXPECT_EQ(bytes[i], i >= 5 && i < 5 + n ? 1 : 0) << "n " << n << " byte " << i;
    }
}

// The ends of a row's run in both walkers, from hand-made rows whose edge
// values do not change from row to row: a left edge (value m0 + x), a right
// edge (m1 - x) and a level edge (m2), x counted from the first column. The
// start is searched from the rounded left bound to the first pixel whose
// edge values are all >= 0; the end is the rounded right bound alone, so a
// last pixel within the epsilon outside the right edge is still drawn.
TEST_F(WalkRows, BothWalkersEndRunsByTheRoundedQuotients) {
    target(40, 8, CLEAR);
    const s32 x_min = 10, x_end = 30, y = 5;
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
        {0.0f, -0.5f, 1.0f, 0, 0},
        {-5e7f, 10.0f, 1.0f, 0, 0},        // the start held at a million
        {0.0f, 5e7f, 1.0f, 0, 20},         // the end held at a million, then the box
        {0.0f, -5e7f, 1.0f, 0, 0},         // the end far before the box
        {-2.0f, 2.0f, 1.0f, 2, 1},         // both bounds on whole columns
        {0.0f, 10.0f, -1.0f, 0, 0},        // a level edge below 0
        {-3.5f, 6.5f, 0.0f, 4, 3},
    };
    std::vector<u8> cov((size_t)width * height);
    // Every case with the level edge's step +0 and -0 (a triangle of
    // negative sign): neither bounds the run.
    const s32 n_cases = (s32)(sizeof cases / sizeof cases[0]);
    for (s32 c = 0; c < 2 * n_cases; c++) {
        const Case& k = cases[c % n_cases];
        const float level = c < n_cases ? 0.0f : -0.0f;
        SCOPED_TRACE(::testing::Message() << k.m0 << " " << k.m1 << " " << k.m2 << " level step "
                                          << level);
        const s32 index = y * width + x_min + k.x;

        SoftTriangle tri;
        memset(&tri, 0, sizeof tri);
        const float m[3] = {k.m0, k.m1, k.m2};
        float* edge[3] = {tri.edge0, tri.edge1, tri.edge2};
        for (int i = 0; i < 3; i++) edge[i][0] = m[i];  // b = 0: the value is c on every row
        tri.sign = 1.0f;
        tri.edge_step[0] = 1.0f;
        tri.edge_step[1] = -1.0f;
        tri.edge_step[2] = level;
        tri.fill_mode[1] = 1;
        tri.fill_mode[2] = 2;
        tri.x_min = x_min;
        tri.x_end = x_end;
        tri.stride = width;
        tri.colour = colour.data();
        tri.depth = depth.data();
        tri.span_fn = &recording_span;
        calls.clear();
        EXPECT_EQ(gfx_soft_walk_rows(&tri, y, y + 1), k.n);
        if (k.n == 0) {
            EXPECT_TRUE(calls.empty());
        } else {
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].colour - colour.data(), index);
            EXPECT_EQ(calls[0].n, k.n);
        }

        // The fused loops' row search: the same run, its record and its
        // coverage bytes.
        static GfxRowFound found;
        tri.coverage = cov.data();
        std::fill(cov.begin(), cov.end(), 0);
        ASSERT_EQ(gfx_soft_row_find(&tri, y, y + 1, found), k.n == 0 ? 0 : 1);
        EXPECT_EQ(found.pixels, k.n);
        if (k.n != 0) {
            EXPECT_EQ(found.index[0], index);
            EXPECT_EQ(gfx_soft_found_n(found, 0), k.n);
        }
        for (s32 i = 0; i < (s32)cov.size(); i++)
            EXPECT_EQ(cov[i], i >= index && i < index + k.n ? 1 : 0) << "row search, pixel " << i;

        static SoftFixedTriangle band;
        memset(&band, 0, sizeof band);
        float* band_edge[3] = {band.edge0, band.edge1, band.edge2};
        for (int i = 0; i < 3; i++) {
            band_edge[i][0] = m[i];
            band.weight_dx[i] = tri.edge_step[i];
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
        EXPECT_EQ(gfx_soft_walk_band(&band, y, y + 1), k.n);
        for (s32 i = 0; i < (s32)cov.size(); i++)
            EXPECT_EQ(cov[i], i >= index && i < index + k.n ? 1 : 0) << "band walker, pixel " << i;
    }
}

// The row search's record and coverage bytes for runs of every length from
// 1 to 40 (each length's own form of the byte stores, the longest by groups
// of sixteen), with and without coverage and through both of its forms: a
// left edge at column x and a right edge that moves one column a row (its
// value x + y less the column: y + 1 pixels on row y), over two passes.
TEST(WalkRowsSearch, RecordsAndCoversRunsOfEveryLength) {
    const s32 width = 64, rows = 40, x_min = 3, x = 5;
    std::vector<u8> cov((size_t)width * (rows + 1));
    SoftTriangle tri;
    memset(&tri, 0, sizeof tri);
    tri.edge0[0] = (float)-x;                  // m0 + column: the start at x
    tri.edge1[0] = (float)x;                   // the end after y + 1 pixels
    tri.edge1[1] = -1.0f;                      // c - (y + 0.5 - y0) * b = c + y
    tri.edge1[2] = 0.5f;
    tri.edge2[0] = 1.0f;
    tri.sign = 1.0f;
    tri.edge_step[0] = 1.0f;
    tri.edge_step[1] = -1.0f;
    tri.fill_mode[1] = 1;
    tri.fill_mode[2] = 2;
    tri.x_min = x_min;
    tri.x_end = width;
    tri.stride = width;
    for (int with_walk = 0; with_walk < 2; with_walk++) {
        for (int with_coverage = 0; with_coverage < 2; with_coverage++) {
            SCOPED_TRACE(::testing::Message() << "walk " << with_walk << " coverage " << with_coverage);
            std::fill(cov.begin(), cov.end(), 0);
            tri.coverage = with_coverage ? cov.data() : nullptr;
            GfxRowWalk walk;
            gfx_soft_row_walk(walk, &tri);
            for (s32 y = 0; y < rows; y += GFX_WALK_ROWS_PER_PASS) {
                const s32 end = gfx_soft_pass_end(y, rows);
                static GfxRowFound found;
                const s32 runs = with_walk ? gfx_soft_row_find(walk, y, end, found)
                                           : gfx_soft_row_find(&tri, y, end, found);
                ASSERT_EQ(runs, end - y);
                s32 pixels = 0;
                for (s32 i = 0; i < runs; i++) {
                    const s32 n = y + i + 1;
                    pixels += n;
                    EXPECT_EQ(gfx_soft_found_n(found, i), n) << "row " << y + i;
                    EXPECT_EQ(found.index[i], (y + i) * width + x_min + x) << "row " << y + i;
                    EXPECT_EQ(vgetq_lane_f32(found.e[i], 0), 0.0f) << "row " << y + i;
                    EXPECT_EQ(vgetq_lane_f32(found.e[i], 1), (float)(n - 1)) << "row " << y + i;
                    EXPECT_EQ(vgetq_lane_f32(found.e[i], 2), 1.0f) << "row " << y + i;
                }
                EXPECT_EQ(found.pixels, pixels);
                for (s32 i = runs; i < runs + 3; i++)
                    EXPECT_EQ(vgetq_lane_u64(vreinterpretq_u64_f32(found.e[i]), 0) |
                                  vgetq_lane_u64(vreinterpretq_u64_f32(found.e[i]), 1),
                              0u);
            }
            for (s32 i = 0; i < (s32)cov.size(); i++) {
                const s32 row = i / width, col = i % width - x_min - x;
                const bool in = with_coverage && row < rows && col >= 0 && col <= row;
                EXPECT_EQ(cov[i], in ? 1 : 0) << "pixel " << i;
            }
        }
    }
}


// An empty range of rows (y at or past the pass's end) finds no run through
// either form: no pixels, the three zero entries at the start, and no
// coverage byte set.
TEST(WalkRowsSearch, EmptyRangeFindsNothing) {
    const s32 width = 16;
    std::vector<u8> cov((size_t)width * 4, 0);
    SoftTriangle tri;
    memset(&tri, 0, sizeof tri);
    tri.edge0[0] = 1.0f;   // every value 1: every pixel inside
    tri.edge1[0] = 1.0f;
    tri.edge2[0] = 1.0f;
    tri.sign = 1.0f;
    tri.x_min = 0;
    tri.x_end = width;
    tri.stride = width;
    const s32 ranges[][2] = {{2, 2}, {3, 1}};
    for (int with_walk = 0; with_walk < 2; with_walk++) {
        for (int with_coverage = 0; with_coverage < 2; with_coverage++) {
            for (const auto& r : ranges) {
                SCOPED_TRACE(::testing::Message() << "walk " << with_walk << " coverage "
                                                  << with_coverage << " rows " << r[0] << "-" << r[1]);
                tri.coverage = with_coverage ? cov.data() : nullptr;
                GfxRowWalk walk;
                gfx_soft_row_walk(walk, &tri);
                static GfxRowFound found;
                memset(&found, 0xff, sizeof found);
                const s32 runs = with_walk ? gfx_soft_row_find(walk, r[0], r[1], found)
                                           : gfx_soft_row_find(&tri, r[0], r[1], found);
                EXPECT_EQ(runs, 0);
                EXPECT_EQ(found.pixels, 0);
                for (s32 i = 0; i < 3; i++)
                    EXPECT_EQ(vgetq_lane_u64(vreinterpretq_u64_f32(found.e[i]), 0) |
                                  vgetq_lane_u64(vreinterpretq_u64_f32(found.e[i]), 1),
                              0u);
            }
        }
    }
    for (const u8 b : cov) EXPECT_EQ(b, 0);
}

}  // namespace
