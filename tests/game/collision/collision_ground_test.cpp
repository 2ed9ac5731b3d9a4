// Ground and ceiling probes against float barycentric heights, the fixed-point
// helpers, the probes' windows and cache, and the builder level's room.
#include <algorithm>
#include <cmath>

#include "collision_fixture.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_ray.h"
#include "game/collision/collision_visibility.h"
#include "game/core/math_vec.h"
#include "support/scoped_env.h"

namespace {

TEST(CollisionGround, FixedDivision) {
    struct Case {
        s32 a, b, q;
    } cases[] = {{7, 2, 3}, {-7, 2, -3}, {7, -2, -3}, {5, 0, -1}, {0, 0, -1}, {-5, 0, 1},
                 {(s32)0x80000000, -1, (s32)0x80000000}, {9, -1, -9}};
    for (const Case& c : cases) EXPECT_EQ(collision_fixedDiv(c.a, c.b), c.q) << c.a << " / " << c.b;
}

// The float height of the plane through a triangle at (x, z), and whether the
// point is inside it with a margin of `m` units in the ground plane.
bool bary(const SoupTri& t, double x, double z, double m, double* y) {
    const double ax = t.v[0][0], az = t.v[0][2], bx = t.v[1][0], bz = t.v[1][2], cx = t.v[2][0], cz = t.v[2][2];
    double d = (bz - cz) * (ax - cx) + (cx - bx) * (az - cz);
    if (std::fabs(d) < 1) return false;
    double l0 = ((bz - cz) * (x - cx) + (cx - bx) * (z - cz)) / d;
    double l1 = ((cz - az) * (x - cx) + (ax - cx) * (z - cz)) / d;
    double l2 = 1 - l0 - l1;
    *y = l0 * t.v[0][1] + l1 * t.v[1][1] + l2 * t.v[2][1];
    // Distance-based margin: each barycentric times the opposite edge's height.
    double e0 = std::hypot(bx - cx, bz - cz), e1 = std::hypot(ax - cx, az - cz), e2 = std::hypot(ax - bx, az - bz);
    double area2 = std::fabs(d);
    return l0 * area2 / e0 >= m && l1 * area2 / e1 >= m && l2 * area2 / e2 >= m;
}
// How far the probe's fixed-point height may stray from the plane: its edges
// step by rise / (z span + 1) instead of rise / z span, and each step per z
// unit keeps 8 fraction bits (truncated), so over a span of Z units an edge
// may lose up to Z / 256 in x and in y.
double tolerance(const SoupTri& t) {
    double e1[3], e2[3], xs = 0, ys = 0, zmin = 1e9, zmax = 0;
    for (int c = 0; c < 3; c++) e1[c] = t.v[1][c] - t.v[0][c], e2[c] = t.v[2][c] - t.v[0][c];
    double nx = e1[1] * e2[2] - e1[2] * e2[1], ny = e1[2] * e2[0] - e1[0] * e2[2], nz = e1[0] * e2[1] - e1[1] * e2[0];
    double grad = std::hypot(nx, nz) / std::max(std::fabs(ny), 1e-9);
    for (int a = 0; a < 3; a++)
        for (int b = a + 1; b < 3; b++) {
            xs = std::max(xs, (double)std::abs(t.v[a][0] - t.v[b][0]));
            ys = std::max(ys, (double)std::abs(t.v[a][1] - t.v[b][1]));
            double dz = std::abs(t.v[a][2] - t.v[b][2]);
            if (dz > 0) zmin = std::min(zmin, dz);
            zmax = std::max(zmax, dz);
        }
    return 1 + (grad * xs + ys) / (zmin + 1) + zmax / 256 * (1 + grad);
}

bool near_edge(const SoupTri& t, double x, double z) {
    double y;
    bool inside = bary(t, x, z, -4, &y);
    return inside && !bary(t, x, z, 4, &y);
}

// Large triangles of gentle slopes: the probe's edge steps divide by the span
// + 1, so its error grows with the rise over the span.
std::vector<SoupTri> gentle_soup(std::mt19937& rng, int count) {
    std::uniform_int_distribution<int> centre(-2500, 2500), off(-350, 350), y(-300, 300), dy(-60, 60);
    std::vector<SoupTri> soup(count);
    for (SoupTri& t : soup) {
        int cx = centre(rng), cz = centre(rng), cy = y(rng);
        for (auto& v : t.v) v[0] = (s16)(cx + off(rng)), v[1] = (s16)(cy + dy(rng)), v[2] = (s16)(cz + off(rng));
    }
    return soup;
}

TEST(CollisionGround, MapHeightsMatchTheTrianglesPlanes) {
    collision_fresh_ram();
    std::mt19937 rng(5703);
    std::vector<SoupTri> soup = gentle_soup(rng, 200);
    collision_build_soup(soup);
    std::uniform_int_distribution<int> pos(-3000, 3000), py(-400, 400);
    int grounds = 0, ceilings = 0, misses = 0;
    for (int i = 0; i < 4000; i++) {
        double x = pos(rng), z = pos(rng), y = py(rng);
        bool unsure = false, gFound = false, cFound = false;
        double g = -1e9, c = 1e9, gTol = 0, cTol = 0;
        const SoupTri* gTri = nullptr;
        std::vector<double> heights;
        for (const SoupTri& t : soup) {
            double h;
            if (near_edge(t, x, z)) unsure = true;
            if (!bary(t, x, z, 0, &h)) continue;
            double tol = tolerance(t);
            if (tol > 6) unsure = true;  // a sliver: too coarse to compare
            if (std::fabs(h - y) < tol) unsure = true;
            for (double o : heights)
                if (std::fabs(o - h) < 2 * tol) unsure = true;  // two close candidates may swap
            heights.push_back(h);
            if (h <= y && h > g) g = h, gFound = true, gTol = tol, gTri = &t;
            if (h >= y && h < c) c = h, cFound = true, cTol = tol;
        }
        if (unsure) continue;
        Vec3f at = {(float)x, (float)y, (float)z};
        GroundHit hit = {};
        s32 r = collision_findMapGroundNoCache(&at, &hit, -10000.0f);
        ASSERT_EQ(r != 0, gFound) << i << " at " << x << "," << y << "," << z;
        if (gFound) {
            grounds++;
            EXPECT_NEAR(hit.height, g, gTol) << i << " at " << x << "," << z << " tri " << gTri->v[0][0] << "," << gTri->v[0][1] << "," << gTri->v[0][2] << " " << gTri->v[1][0] << "," << gTri->v[1][1] << "," << gTri->v[1][2] << " " << gTri->v[2][0] << "," << gTri->v[2][1] << "," << gTri->v[2][2];
            EXPECT_EQ(hit.flags, GROUND_FLAG_LEVEL | GROUND_FLAG_VALID | GROUND_FLAG_CACHED);
            EXPECT_EQ(hit.source, GROUND_SOURCE_MAP);
        } else {
            misses++;
            EXPECT_EQ(hit.height, -10000.0f);
            EXPECT_EQ(hit.flags & GROUND_FLAG_VALID, 0);
        }
        GroundHit up = {};
        r = collision_findMapCeilingNoCache(&at, &up, 20000.0f);
        ASSERT_EQ(r != 0, cFound) << i;
        if (cFound) {
            ceilings++;
            EXPECT_NEAR(up.height, c, cTol) << i;
        } else {
            EXPECT_FLOAT_EQ(up.height, 99999.9f);
        }
    }
    EXPECT_GT(grounds, 150);
    EXPECT_GT(ceilings, 150);
    EXPECT_GT(misses, 300);
}

// One flat triangle at height 40 under the point (0, 50, 0).
TEST(CollisionGround, WindowsAndTheCache) {
    collision_fresh_ram();
    collision_build_soup({{{{-100, 40, -100}, {100, 40, -100}, {0, 40, 100}}}});
    struct Case {
        const char* what;
        float y, limit;
        s32 result;
        u8 flags;
        float height;
    } cases[] = {
        {"found above the limit", 50, 30, 1, 7, 40},
        {"found below the limit: still filled", 50, 45, 0, 7, 40},
        {"a window above the point: no search", 50, 60, 0, 0, 12345},
        {"the point below the ground", 30, -100, 0, 0, -10000},
    };
    for (const Case& c : cases) {
        GroundHit hit = {};
        hit.height = 12345;
        Vec3f at = {0, c.y, 0};
        EXPECT_EQ(collision_findMapGroundNoCache(&at, &hit, c.limit), c.result) << c.what;
        EXPECT_EQ(hit.flags, c.flags) << c.what;
        EXPECT_EQ(hit.height, c.height) << c.what;
    }
    // A cached triangle above the point is a miss without a search.
    GroundHit hit = {};
    const s16 high[9] = {-100, 80, -100, 100, 80, -100, 0, 80, 100};
    memcpy(hit.tri, high, sizeof high);
    hit.flags = GROUND_FLAG_CACHED;
    hit.height = 1;
    Vec3f at = {0, 50, 0};
    EXPECT_EQ(collision_findGround(&at, 0, &hit, -1000), 0);
    EXPECT_EQ(hit.height, 1);
    // Within the window it answers from the cache.
    EXPECT_EQ(collision_recheckGround(&(at = {0, 90, 0}), &hit, -1000), 1);
    EXPECT_EQ(hit.height, 80);
}

// ---- The builder level's room ----

u8* drawn_rom() {
    static u8* image = cart_builder_level_image("collision_room", cart_drawn_scene_block(0));
    port_cart_set_image(image, CART_SIZE);
    return image;
}

TEST(CollisionGround, TheBuilderLevelsRoom) {
    ScopedEnv soft("PORT_SOFT_STUBS", "1");
    game_test_run_on_cart(drawn_rom(), [] {
        level_loadSceneBlocks(0);
        prop_count = 0;
        level_buildCollision();
        level_finishCollision();
        ASSERT_EQ(collision_ready, 1);
        collision_selectArea(0);
        ASSERT_EQ(collision_curCount, 10);  // ground and four walls, two triangles each
        const float room = CART_DRAWN_ROOM, floor = -(float)CART_DRAWN_FLOOR;
        int inside = 0;
        for (float x = -1400; x <= 1400; x += 175)
            for (float z = -1400; z <= 1400; z += 175) {
                Vec3f at = {x, 300, z};
                GroundHit hit = {};
                s32 r = collision_findMapGroundNoCache(&at, &hit, -10000.0f);
                bool in = std::fabs(x) < room - 3 && std::fabs(z) < room - 3;
                bool out = std::fabs(x) > room + 3 || std::fabs(z) > room + 3;
                if (in) {
                    inside++;
                    EXPECT_EQ(r, 1) << x << "," << z;
                    EXPECT_EQ(hit.height, floor) << x << "," << z;
                } else if (out) {
                    EXPECT_EQ(r, 0) << x << "," << z;
                    EXPECT_EQ(hit.height, -10000.0f) << x << "," << z;
                }
            }
        EXPECT_GT(inside, 100);
        // From (100, 0, -200) towards (1, 0.25, 0.5): the east wall x = ROOM
        // is met after (ROOM - 100) / cos, where cos = 1 / |(1, 0.25, 0.5)|.
        float distance = 0, hx = 0, hy = 0, hz = 0;
        s32 prop = 0;
        ASSERT_EQ(collision_castRayWorld(100, 0, -200, 1, 0.25f, 0.5f, nullptr, nullptr, &hx, &hy, &hz, &distance,
                                         &prop, nullptr, 0),
                  1);
        const double len = std::sqrt(1 + 0.0625 + 0.25), expect = (room - 100) * len;
        EXPECT_NEAR(distance, expect, 0.5);
        EXPECT_NEAR(hx, room, 0.5);
        EXPECT_NEAR(hy, (room - 100) * 0.25, 0.5);
        EXPECT_NEAR(hz, -200 + (room - 100) * 0.5, 0.5);
        EXPECT_EQ(prop, -1);
        // Limited to less than that: no hit.
        EXPECT_EQ(collision_castRayWorld(100, 0, -200, 1, 0.25f, 0.5f, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, (float)expect - 5),
                  0);

        // The level's visibility stream came with it (every node visible from
        // every leaf): seen from 5000 south, looking north with a 60-degree
        // view, the copied level list keeps all five triangle commands in
        // order; looking south from beyond the tree's square, none.
        ASSERT_NE(collision_visStream, nullptr);
        ASSERT_NE(collision_visRowStarts, nullptr);
        func_150A6760(0);
        CullFrustum f = {};
        for (int i = 0; i < 4; i++) f.view.m[i][i] = 1;
        f.view.m[3][2] = -5000;
        f.ratioX = f.ratioY = -1.7320508f;
        f.nearLimit = -20000;
        auto triangles = [](const DisplayListCommand* from, const DisplayListCommand* end) {
            std::vector<u32> t;
            for (const DisplayListCommand* c = from; c < end && c->w0 >> 24 != 0xDF; c++)
                if (c->w0 >> 24 == 0x06) t.push_back(c->w0), t.push_back(c->w1);
            return t;
        };
        const DisplayListCommand* source = level_sceneSets[0].displayList;
        std::vector<u32> all = triangles(source, source + 64);
        ASSERT_EQ(all.size(), 10u);
        std::vector<DisplayListCommand> out(128);
        DisplayListCommand* end = gfx_copyLevelDlCulled((DisplayListCommand*)source, out.data(), &f, 0, 0, 1);
        EXPECT_EQ(triangles(out.data(), end), all);
        f.view.m[0][0] = f.view.m[2][2] = -1;
        f.view.m[3][2] = 40000;  // from beyond the tree's square: every node behind
        end = gfx_copyLevelDlCulled((DisplayListCommand*)source, out.data(), &f, 0, 0, 1);
        EXPECT_TRUE(triangles(out.data(), end).empty());
    });
}

}  // namespace
