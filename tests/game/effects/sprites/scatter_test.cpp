// Scatter layouts: where the pieces sit, at which angle, and when a layout stops.
#include <gtest/gtest.h>

#include <vector>

#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_trig.h"
#include "support/effect_harness.h"

namespace {

struct Piece {
    s32 mode, index, angle;
    Vec3f point, centre;
    float radius, extra;
    s32 base, word1, byte;
    void* word0;
};
std::vector<Piece> g_pieces;
s32 g_stopAfter = -1;  // the row answers 0 for this piece index

s32 recordRow(s32 mode, s32 index, s32 angle, const Vec3f* point, const Vec3f* centre, float radius, float extra,
              s32 base, void* word0, s32 word1, s32 byte) {
    g_pieces.push_back({mode, index, angle, *point, *centre, radius, extra, base, word1, byte, word0});
    return index == g_stopAfter ? 0 : 1;
}

// A row that no effect fills, and the empty one after it.
const s32 ROW = 21;

struct ScatterWorld {
    ScatterWorld() {
        fx_resetWorld();
        g_pieces.clear();
        g_stopAfter = -1;
        saved = ScatterSpawnerTable[ROW];
        ScatterSpawnerTable[ROW] = recordRow;
    }
    ~ScatterWorld() { ScatterSpawnerTable[ROW] = saved; }
    ScatterRowFn saved;
};

float bsin(s32 a) { return math_cosByteWrapped(a - 64); }
float bcos(s32 a) { return math_cosByteWrapped(a); }

void expectPoint(const Vec3f& p, float x, float y, float z) {
    EXPECT_NEAR(p.x, x, 1e-3f);
    EXPECT_NEAR(p.y, y, 1e-3f);
    EXPECT_NEAR(p.z, z, 1e-3f);
}

TEST(Scatter, LineCountsAndPlacesPiecesAlongTheSegment) {
    ScatterWorld w;
    int tag = 0;
    // 2.5 pieces give three, at 0, 2/3 and 4/3 of the segment.
    scatter_line(ROW, &tag, 7, 9, 0.0f, 10.0f, 0.0f, 30.0f, 10.0f, -60.0f, 2.5f, 1.5f);
    ASSERT_EQ(g_pieces.size(), 3u);
    for (s32 i = 0; i < 3; i++) {
        const Piece& p = g_pieces[i];
        EXPECT_EQ(p.mode, SCATTER_MODE_LINE);
        EXPECT_EQ(p.index, i);
        EXPECT_EQ(p.angle, 0);
        EXPECT_EQ(p.base, 0);
        EXPECT_EQ(p.radius, 0.0f);
        EXPECT_EQ(p.extra, 1.5f);
        EXPECT_EQ(p.word0, &tag);
        EXPECT_EQ(p.word1, 7);
        EXPECT_EQ(p.byte, 9);
        expectPoint(p.centre, 0.0f, 10.0f, 0.0f);
        expectPoint(p.point, 20.0f * i, 10.0f, -40.0f * i);
    }
    // Whole counts end on the end point; below 2 nothing is placed.
    const struct {
        float count;
        size_t pieces;
    } cases[] = {{2.0f, 2}, {3.0f, 3}, {1.99f, 0}, {0.0f, 0}, {-4.0f, 0}};
    for (const auto& c : cases) {
        g_pieces.clear();
        scatter_line(ROW, nullptr, 0, 255, 0.0f, 0.0f, 0.0f, 30.0f, 0.0f, -60.0f, c.count, 0.0f);
        ASSERT_EQ(g_pieces.size(), c.pieces) << c.count;
        if (c.pieces > 0) expectPoint(g_pieces.back().point, 30.0f, 0.0f, -60.0f);
    }
}

TEST(Scatter, RingStepsTheAngleFromTheStartAngle) {
    ScatterWorld w;
    const Vec3f c = {10.0f, 20.0f, 30.0f};
    scatter_ring(32, 64, 4, ROW, &c, 100.0f, 0.5f, nullptr, 3, 255);
    ASSERT_EQ(g_pieces.size(), 4u);
    for (s32 i = 0; i < 4; i++) {
        s32 a = (32 + 64 * i) & 255;
        EXPECT_EQ(g_pieces[i].mode, SCATTER_MODE_RING);
        EXPECT_EQ(g_pieces[i].angle, a);
        EXPECT_EQ(g_pieces[i].base, 32);
        expectPoint(g_pieces[i].point, 10.0f + bsin(a) * 100.0f, 20.0f, 30.0f + bcos(a) * 100.0f);
    }
    // A step of 0 puts every piece at the start angle; counts below 1 place nothing.
    g_pieces.clear();
    scatter_ring(200, 0, 3, ROW, &c, 50.0f, 0.0f, nullptr, 0, 255);
    ASSERT_EQ(g_pieces.size(), 3u);
    for (const Piece& p : g_pieces) EXPECT_EQ(p.angle, 200);
    g_pieces.clear();
    scatter_ring(0, 8, 0, ROW, &c, 50.0f, 0.0f, nullptr, 0, 255);
    scatter_ring(0, 8, -2, ROW, &c, 50.0f, 0.0f, nullptr, 0, 255);
    EXPECT_TRUE(g_pieces.empty());
}

TEST(Scatter, FansDrawBetweenTheBoundsNeverAcrossTheWrap) {
    ScatterWorld w;
    const Vec3f c = {0.0f, 5.0f, 0.0f};
    // Bounds (200, 40): the angles 40..200, 161 of them.
    fx_random_ints({0, 160, 161, 5});
    scatter_fan(200, 40, 4, ROW, &c, 10.0f, 0.0f, nullptr, 0, 255);
    ASSERT_EQ(g_pieces.size(), 4u);
    const s32 want[4] = {40, 200, 40, 45};
    for (s32 i = 0; i < 4; i++) {
        EXPECT_EQ(g_pieces[i].mode, SCATTER_MODE_FAN);
        EXPECT_EQ(g_pieces[i].angle, want[i]);
        EXPECT_EQ(g_pieces[i].base, 200);
        expectPoint(g_pieces[i].point, bsin(want[i]) * 10.0f, 5.0f, bcos(want[i]) * 10.0f);
    }
    // Equal bounds: every piece at that angle.
    g_pieces.clear();
    fx_random_ints({12345, 999});
    scatter_fan(7, 7, 2, ROW, &c, 10.0f, 0.0f, nullptr, 0, 255);
    ASSERT_EQ(g_pieces.size(), 2u);
    EXPECT_EQ(g_pieces[0].angle, 7);
    EXPECT_EQ(g_pieces[1].angle, 7);
    // The vertical fan: 0 along the heading, 64 straight below the centre.
    g_pieces.clear();
    fx_random_ints({0, 64});
    scatter_verticalFan(64, 0, 64, 2, ROW, &c, 10.0f, 0.0f, nullptr, 0, 255);
    ASSERT_EQ(g_pieces.size(), 2u);
    EXPECT_EQ(g_pieces[0].mode, SCATTER_MODE_VERTICAL_FAN);
    EXPECT_EQ(g_pieces[0].base, 64);
    expectPoint(g_pieces[0].point, 10.0f, 5.0f, 0.0f);
    expectPoint(g_pieces[1].point, 0.0f, -5.0f, 0.0f);
}

TEST(Scatter, ZeroStopsEmptyRowsCountAndRowsPastTheTableRunNothing) {
    ScatterWorld w;
    const Vec3f c = {0.0f, 0.0f, 0.0f};
    g_stopAfter = 1;
    scatter_ring(0, 16, 5, ROW, &c, 1.0f, 0.0f, nullptr, 0, 255);
    EXPECT_EQ(g_pieces.size(), 2u);
    scatter_line(ROW, nullptr, 0, 255, 0, 0, 0, 10, 0, 0, 5.0f, 0.0f);
    EXPECT_EQ(g_pieces.size(), 4u);
    // An empty row spawns nothing but still draws one angle per piece.
    scatter_fan(0, 255, 3, ROW + 1, &c, 1.0f, 0.0f, nullptr, 0, 255);
    EXPECT_EQ(fx_random_order(), "rrr");
    // Row indexes outside the 26 rows run nothing at all.
    fx_random_reset();
    for (s32 row : {(s32)SCATTER_ROWS, 200, -1}) {
        scatter_fan(0, 255, 3, row, &c, 1.0f, 0.0f, nullptr, 0, 255);
        scatter_verticalFan(0, 0, 255, 3, row, &c, 1.0f, 0.0f, nullptr, 0, 255);
        scatter_ring(0, 1, 3, row, &c, 1.0f, 0.0f, nullptr, 0, 255);
        scatter_line(row, nullptr, 0, 255, 0, 0, 0, 1, 1, 1, 3.0f, 0.0f);
    }
    EXPECT_EQ(fx_random_order(), "");
    EXPECT_EQ(g_pieces.size(), 4u);
}

}  // namespace
