// The waypoint searches: height bands, the nearest waypoint (seed, tag and
// walls), routes against a brute-force shortest path over a hand-made graph,
// open areas, the route step from a point on a link, and waypoint assets that
// are short or whose count lies.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/placement_geometry.h"
#include "game/flow/waypoint_routes.h"
#include "game/levels/placement.h"
#include "game/levels/waypoint.h"
#include "port_ram.h"
#include "support/cartridge.h"
#include "support/game_run.h"

namespace {

std::vector<Waypoint> g_nodes;
std::vector<Placement> g_areas;

// Links past the fifth are dropped, and unused slots get 255, the value for no link.
Waypoint node(s16 x, s16 y, s16 z, std::vector<u8> links = {}, u8 band = 0, u8 tag = 0) {
    Waypoint w;
    memset(&w, 0, sizeof w);
    w.x = x;
    w.y = y;
    w.z = z;
    w.band = band;
    w.tag = tag;
    for (int k = 0; k < 5; k++) w.links[k] = k < (int)links.size() ? links[k] : 255;
    return w;
}

// The bands and area bounds are built from the globals, so pointers and counts are set first. The
// seed goes back to 255, meaning none, so that an index from an earlier set cannot bound the next
// search.
void install(const std::vector<Waypoint>& nodes, const std::vector<Placement>& areas = {}) {
    g_nodes = nodes;
    waypoints = g_nodes.empty() ? nullptr : g_nodes.data();
    waypointCount = (s16)g_nodes.size();
    waypoint_buildBands();
    waypoint_nearestSeed = 255;
    g_areas = areas;
    placement_records = g_areas.empty() ? nullptr : g_areas.data();
    placement_count = (s32)g_areas.size();
    placement_buildBounds();
}

struct Waypoints : ::testing::Test {
    void SetUp() override {
        game_test_fresh_heap();
    }
};

// Band 1 has no waypoints, so two thresholds remain. The first, 300, lies halfway between band 0's
// highest waypoint at 100 and band 2's lowest at 500; the last band gets 100000.
TEST_F(Waypoints, HeightsFallIntoTheBandOfTheFirstThresholdAboveThem) {
    install({node(0, 0, 0, {}, 0), node(0, 100, 0, {}, 0), node(0, 500, 0, {}, 2), node(0, 600, 0, {}, 2)});
    EXPECT_EQ(waypoint_bandCount, 2);
    EXPECT_EQ(waypoint_bandThresholds[0], 300.0f);
    EXPECT_EQ(waypoint_bandThresholds[1], 100000.0f);
    EXPECT_EQ(waypoint_bandOfHeight(-5000.0f), 0);
    EXPECT_EQ(waypoint_bandOfHeight(299.0f), 0);
    // The comparison is strict: 300 is not below the threshold 300, so it falls to band 2.
    EXPECT_EQ(waypoint_bandOfHeight(300.0f), 2);
    EXPECT_EQ(waypoint_bandOfHeight(200000.0f), 2);  // above the last threshold: the last band
    install({node(0, 0, 0, {}, 3), node(0, 900, 0, {}, 3)});
    EXPECT_EQ(waypoint_bandCount, 1);
    EXPECT_EQ(waypoint_bandThresholds[0], 100000.0f);
    EXPECT_EQ(waypoint_bandOfHeight(50000.0f), 3);
    install({});
    EXPECT_EQ(waypoint_findNearest(-1, -1, 0, 0, 0), 255);
    u8 goal = 0;
    EXPECT_EQ(waypoint_route(0, 1, 0, &goal, nullptr), 255);
}

TEST_F(Waypoints, NearestHonoursBandTagSeedAndWalls) {
    // Nodes 2 and 3 are wall points: the link between them is a wall at x = 200.
    install({node(100, 0, 0), node(400, 0, 0), node(200, 0, -100, {3}, 0, 1), node(200, 0, 100, {2}, 0, 1),
             node(500, 300, 0, {}, 1)});
    // Distances are truncated. From x = 220, node 0 is 120 away but across the wall, so node 1
    // wins at 180. Nodes 2 and 3 tie at sqrt(20 * 20 + 100 * 100), or 101, and the lower index is
    // returned. From (480, 290) the seed 4 is 22 away, nearer than nodes 0 and 1, so nothing is
    // found and the distance reads 10000.
    struct Case {
        const char* what;
        s32 tag, band, seed;
        float x, y;
        s32 expected, distance;
    } cases[] = {
        {"no wall in the way", 0, 0, 255, 150, 0, 0, 50},
        {"the nearer one lies behind the wall", 0, 0, 255, 220, 0, 1, 180},
        {"any tag: no wall test", -1, 0, 255, 220, 0, 2, 101},
        {"band 1 only", -1, 1, 255, 220, 0, 4, 410},
        {"a seed of another band still bounds", 0, 0, 4, 480, 290, 255, 10000},
        {"a seed behind a wall does not bound", 0, 0, 0, 220, 0, 1, 180},
    };
    // A search uses up the seed and leaves 255 behind, so it is set again for each case.
    for (const Case& c : cases) {
        waypoint_nearestSeed = (u8)c.seed;
        EXPECT_EQ(waypoint_findNearest(c.tag, c.band, c.x, c.y, 0), c.expected) << c.what;
        EXPECT_EQ(waypoint_lastDistance, c.distance) << c.what;
        EXPECT_EQ(waypoint_nearestSeed, 255) << c.what;
    }
}

// Costs as the search counts them: the distance truncated, plus the penalty.
s32 cost(s32 a, s32 b, const std::vector<u8>& avoid) {
    float dx = g_nodes[a].x - g_nodes[b].x, dy = g_nodes[a].y - g_nodes[b].y, dz = g_nodes[a].z - g_nodes[b].z;
    s32 penalty = 0;
    // The penalty is charged for entering b, not for leaving it, and only once when b is listed
    // twice.
    for (u8 v : avoid)
        if (v == b) penalty = 5000;
    return penalty + (s32)sqrtf(dx * dx + dy * dy + dz * dz);
}

// Paths of equal cost may start with different links, so no particular step is expected. A step
// passes if it is linked and the rest of the route from there still adds up to the best cost.
TEST_F(Waypoints, RoutesTakeAFirstStepOfAShortestPath) {
    std::mt19937 rng(202);
    auto uni = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const int n = 14;
    for (int graph = 0; graph < 30; graph++) {
        std::vector<Waypoint> nodes;
        for (int i = 0; i < n; i++) {
            std::vector<u8> links;
            // A slot is empty one time in three; otherwise it may name the node itself or repeat a
            // link, and links need not run both ways.
            for (int k = 0; k < 5; k++) links.push_back(uni(0, 2) == 0 ? 255 : (u8)uni(0, n - 1));
            nodes.push_back(node((s16)uni(-2000, 2000), (s16)uni(0, 300), (s16)uni(-2000, 2000), links));
        }
        // cost reads g_nodes, so the graph must be installed before the table of path costs is
        // filled.
        install(nodes);
        std::vector<u8> avoid;
        if (graph % 2) avoid = {(u8)uni(0, n - 1), (u8)uni(0, n - 1)};
        // Floyd-Warshall over the directed links.
        const s32 kInf = 1 << 28;
        // Adding two unreachable entries gives 2^29, which still fits in s32, so the relaxation
        // needs no test for them.
        std::vector<std::vector<s32>> sp(n, std::vector<s32>(n, kInf));
        for (int i = 0; i < n; i++) {
            sp[i][i] = 0;
            for (u8 l : g_nodes[i].links)
                if (l != 255 && l != i) sp[i][l] = std::min(sp[i][l], cost(i, l, avoid));
        }
        // The intermediate node k must be the outer loop, since each pass relies on the paths
        // through nodes below k being done.
        for (int k = 0; k < n; k++)
            for (int i = 0; i < n; i++)
                for (int j = 0; j < n; j++) sp[i][j] = std::min(sp[i][j], sp[i][k] + sp[k][j]);
        for (int from = 0; from < n; from++) {
            std::vector<u8> goals = {(u8)uni(0, n - 1), (u8)uni(0, n - 1)};
            s32 best = std::min(sp[from][goals[0]], sp[from][goals[1]]);
            s32 r = waypoint_route(from, 2, (s32)avoid.size(), goals.data(), avoid.data());
            // A start that is itself a goal is its own answer at cost 0, whichever of the two
            // goals it is.
            if (goals[0] == from || goals[1] == from) {
                EXPECT_EQ(r, from);
                EXPECT_EQ(waypoint_lastGoal, from);
                continue;
            }
            if (best >= kInf) {
                EXPECT_EQ(r, 255) << "graph " << graph << " from " << from;
                continue;
            }
            ASSERT_NE(r, 255) << "graph " << graph << " from " << from;
            s32 g = waypoint_lastGoal;
            ASSERT_TRUE(g == goals[0] || g == goals[1]);
            EXPECT_EQ(sp[from][g], best) << "graph " << graph << " from " << from;
            bool linked = false;
            for (u8 l : g_nodes[from].links) linked |= l == r;
            EXPECT_TRUE(linked);
            EXPECT_EQ(cost(from, r, avoid) + sp[r][g], best) << "graph " << graph << " from " << from;
        }
    }
}

TEST_F(Waypoints, AvoidedWaypointsCostMoreButStillCarryARoute) {
    // 0 -> 1 -> 3 is short, 0 -> 2 -> 3 long; 4 is reached only through 1.
    install({node(0, 0, 0, {1, 2}), node(100, 0, 0, {3, 4}), node(0, 0, 1000, {3}), node(200, 0, 0),
             node(100, 0, 100)});
    // Through 1 the way to 3 costs 100 + 100 = 200, through 2 it costs 1000 + 1019. Avoiding 1
    // raises the first to 5200, so the route changes. With goal 4 the 5200 is paid, because
    // avoiding a waypoint adds cost and does not close it.
    u8 goal = 3, avoid = 1;
    EXPECT_EQ(waypoint_route(0, 1, 0, &goal, nullptr), 1);
    EXPECT_EQ(waypoint_route(0, 1, 1, &goal, &avoid), 2);
    goal = 4;
    EXPECT_EQ(waypoint_route(0, 1, 1, &goal, &avoid), 1);
    // One hop: the goal itself, and no distance left.
    goal = 1;
    EXPECT_EQ(waypoint_route(0, 1, 0, &goal, nullptr), 1);
    EXPECT_EQ(waypoint_lastDistance, 0);
    // A start of -1 or 5, just outside the five waypoints, and a goal count of 0 give 255.
    EXPECT_EQ(waypoint_route(-1, 1, 0, &goal, nullptr), 255);
    EXPECT_EQ(waypoint_route(5, 1, 0, &goal, nullptr), 255);
    EXPECT_EQ(waypoint_route(0, 0, 0, &goal, nullptr), 255);
}

TEST_F(Waypoints, RoutesCutStraightAcrossOpenAreas) {
    // A chain 0-1-2-3-4-5 along x; nodes 1, 2 and 3 stand in an open area.
    std::vector<Waypoint> chain;
    for (int i = 0; i < 6; i++) {
        std::vector<u8> links;
        if (i > 0) links.push_back((u8)(i - 1));
        if (i < 5) links.push_back((u8)(i + 1));
        chain.push_back(node((s16)(100 * i), 0, 0, links));
    }
    // Nodes at x = 100, 200 and 300 lie within 150 of the centre at 200; nodes 0 and 4 lie 200
    // away and stay outside.
    Placement area;
    memset(&area, 0, sizeof area);
    area.x = 200;
    area.y = -50;
    area.sizeA = 150;
    area.sizeB = 100;
    area.kindShape = PLACEMENT_KIND_MARKER << 2 | 0;
    area.subKind = PLACEMENT_MARKER_OPEN_AREA;
    install(chain, {area});
    u8 goal = 5;
    EXPECT_EQ(waypoint_route(1, 1, 0, &goal, nullptr), 3);  // 1, 2, 3 open: across to 3
    // The distance left from the first step, 2: to 3 (the open run's end), 4, 5.
    EXPECT_EQ(waypoint_lastDistance, 300);
    EXPECT_EQ(waypoint_route(0, 1, 0, &goal, nullptr), 1);  // 0 is not in the area
    goal = 3;
    EXPECT_EQ(waypoint_route(1, 1, 0, &goal, nullptr), 3);
}

// The point at x = 300 is nearest to waypoint 0, but going there first would mean walking back, so
// the step goes on to 1. At x = -300 the point is not along that link, and waypoint 0 comes first.
TEST_F(Waypoints, AStepFromALinkGoesOnToTheNextRouteWaypoint) {
    install({node(0, 0, 0, {1}), node(1000, 0, 0, {0, 2}), node(2000, 0, 0, {1})});
    u8 goal = 2;
    EXPECT_EQ(waypoint_routeStep(1, 0, &goal, nullptr, 300, 0, 20), 1);   // on the link 0 -> 1
    EXPECT_EQ(waypoint_routeStep(1, 0, &goal, nullptr, -300, 0, 0), 0);   // behind waypoint 0
    EXPECT_EQ(waypoint_routeStep(0, 0, &goal, nullptr, 300, 0, 20), 0);   // no goal: the nearest
    goal = 0;
    EXPECT_EQ(waypoint_routeStep(1, 0, &goal, nullptr, 300, 0, 20), 0);   // the route turns back
}

// The builder level's waypoint asset with its count field or its size
// changed in a copy of the cartridge.
TEST(WaypointAssets, TheCountNeverExceedsTheAssetAndBadLinksAreSkipped) {
    static u8* image = cart_builder_level_image("waypoints");
    ASSERT_NE(image, nullptr);
    auto be32 = [](const u8* p) { return (u32)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
    const u32 root = CART_ASSET_ROOT;
    // A directory entry is eight bytes: a big-endian offset from the directory's own start, then a
    // size word. The walk takes entry 2, then 25, then 0.
    u32 d2 = root + be32(image + root + 2 * 8);
    u32 d225 = d2 + be32(image + d2 + 25 * 8);
    u8* entry = image + d225;
    u32 asset = d225 + be32(entry);
    // The low 28 bits hold the size; the top four are carried over when the size is rewritten
    // below.
    const u32 sizeWord = be32(entry + 4);
    ASSERT_EQ(sizeWord & 0x0FFFFFFF, 4 + 16 * CART_LEVEL_WAYPOINTS);
    // The expected count is the field limited to the whole records that fit, and not below 0. For
    // 41 bytes that is (41 - 4) / 16 = 2, with 5 bytes left over.
    struct Case {
        const char* what;
        s16 countField;
        u32 size;
        s32 expected;
    } cases[] = {
        {"as built", 4, 68, 4},
        {"count past the asset", 100, 68, 4},
        {"negative count", -3, 68, 0},
        {"count of two", 2, 68, 2},
        {"shorter than its header", 4, 2, 0},
        {"two and a half records", 4, 4 + 16 * 2 + 5, 2},
    };
    for (const Case& c : cases) {
        image[asset] = (u8)((u16)c.countField >> 8);
        image[asset + 1] = (u8)c.countField;
        u32 w = (sizeWord & ~0x0FFFFFFFu) | c.size;
        for (int k = 0; k < 4; k++) entry[4 + k] = (u8)(w >> (24 - 8 * k));
        // Static so that the lambda, which captures nothing, can write them.
        static s32 count;
        static s32 routed, unreachable;
        game_test_run_on_cart(image, [] {
            waypoint_load(0);
            count = waypointCount;
            u8 goal = 1;
            routed = waypoint_route(0, 1, 0, &goal, nullptr);
            goal = 3;
            unreachable = waypoint_route(0, 1, 0, &goal, nullptr);
        });
        EXPECT_EQ(count, c.expected) << c.what;
        if (c.expected >= 2) {
            EXPECT_EQ(routed, 1) << c.what;
        }
        // Waypoint 0 links to 1 and 3: with two waypoints the link to 3 is skipped.
        EXPECT_EQ(unreachable, c.expected == 4 ? 3 : 255) << c.what;
    }
}

}  // namespace
