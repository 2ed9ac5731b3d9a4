// The collision world's set-up: triangles from display lists, the node tree
// against brute-force searches, the leaf list encoding, the triangle/box test
// against a separating-axis test, and the budgets' fatal stops.
#include <algorithm>
#include <cmath>
#include <random>

#include "collision_fixture.h"
#include "game/collision/collision_boxtest.h"
#include "support/child.h"

namespace {

// ---- The separating-axis reference ----

struct D3 {
    double x, y, z;
};
D3 sub(D3 a, D3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
D3 cross(D3 a, D3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The smallest gap over the 13 axes, normalised: > 0 separated, < 0 overlapping.
double sat_gap(const D3 t[3], D3 h) {
    const D3 e[3] = {sub(t[1], t[0]), sub(t[2], t[1]), sub(t[0], t[2])};
    std::vector<D3> axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, cross(e[0], e[1])};
    for (D3 u : {D3{1, 0, 0}, D3{0, 1, 0}, D3{0, 0, 1}})
        for (D3 f : e) axes.push_back(cross(u, f));
    double best = -1e30;
    for (D3 a : axes) {
        double len = std::sqrt(dot(a, a));
        if (len < 1e-9) continue;
        double lo = 1e30, hi = -1e30;
        for (int k = 0; k < 3; k++) lo = std::min(lo, dot(a, t[k])), hi = std::max(hi, dot(a, t[k]));
        double r = h.x * std::fabs(a.x) + h.y * std::fabs(a.y) + h.z * std::fabs(a.z);
        best = std::max(best, std::max(lo - r, -r - hi) / len);
    }
    return best;
}

TEST(CollisionBox, TriangleBoxOverlapAgreesWithSeparatingAxes) {
    std::mt19937 rng(57);
    std::uniform_real_distribution<float> pos(-300, 300), size(1, 200);
    int overlaps = 0, misses = 0;
    for (int i = 0; i < 20000; i++) {
        float h[3] = {size(rng), size(rng), size(rng)};
        float tri[9];
        // Small triangles near the box as often as large ones across it.
        float spread = i % 2 ? 60.0f : 300.0f, cx = pos(rng), cy = pos(rng), cz = pos(rng);
        for (int k = 0; k < 9; k++) tri[k] = (k % 3 == 0 ? cx : k % 3 == 1 ? cy : cz) + pos(rng) * spread / 300;
        const D3 t[3] = {{tri[0], tri[1], tri[2]}, {tri[3], tri[4], tri[5]}, {tri[6], tri[7], tri[8]}};
        double gap = sat_gap(t, {h[0], h[1], h[2]});
        if (std::fabs(gap) < 0.05) continue;  // within the test's epsilons of touching
        bool expect = gap < 0;
        ASSERT_EQ(collision_triOverlapsBox(tri, h[0], h[1], h[2]) != 0, expect)
            << "case " << i << " gap " << gap << " box " << h[0] << " " << h[1] << " " << h[2];
        // The stored box answers the same, with 0 for an overlap.
        collision_setBoxExtents(2 * h[0], 2 * h[1], 2 * h[2]);
        ASSERT_EQ(collision_testTriangleBox(tri[0], tri[1], tri[2], tri[3], tri[4], tri[5], tri[6], tri[7], tri[8]),
                  expect ? 0 : 1);
        (expect ? overlaps : misses)++;
    }
    EXPECT_GT(overlaps, 2000);
    EXPECT_GT(misses, 2000);
}

TEST(CollisionBox, TouchingCasesAndThePlane) {
    struct Case {
        const char* what;
        float tri[9];
        bool overlap;
    } cases[] = {
        {"lying on the top face", {-5, 10, -5, 5, 10, -5, 0, 10, 5}, true},
        {"just above the top face", {-5, 10.1f, -5, 5, 10.1f, -5, 0, 10.1f, 5}, false},
        {"through the box, no vertex inside", {-50, 0, -50, 50, 0, -50, 0, 0, 100}, true},
        {"past the corner's bevel", {12, 12, 0, 12, 30, 0, 30, 12, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(collision_triOverlapsBox(c.tri, 10, 10, 10) != 0, c.overlap) << c.what;
    // The plane of the last triangle: (P0 - P1) x (P0 - P2), d = n . P0.
    const float t[9] = {0, 5, 0, 1, 5, 0, 0, 5, 1};
    collision_triOverlapsBox(t, 1, 1, 1);
    EXPECT_FLOAT_EQ(collision_plane.nx, 0);
    EXPECT_FLOAT_EQ(collision_plane.ny, -1);  // (-1,0,0) x (0,0,-1) = (0,-1,0)
    EXPECT_FLOAT_EQ(collision_plane.nz, 0);
    EXPECT_FLOAT_EQ(collision_plane.d, -5);
}

// ---- Leaf lists ----

TEST(CollisionWorld, LeafListEncoding) {
    struct Case {
        std::vector<s32> indices;
        std::vector<u8> bytes;
    } cases[] = {
        {{5, 6, 300}, {0x80, 0x05, 0x01, 0x81, 0x2C, 0x00}},
        {{}, {0x00}},
        {{0, 127, 255}, {0x80, 0x00, 0x7F, 0x80, 0xFF, 0x00}},  // 128 above its predecessor: two bytes
        {{32767}, {0xFF, 0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        u8 out[16];
        s32 n = collision_encodeLeafList(c.indices.data(), (s32)c.indices.size(), out, sizeof out);
        ASSERT_EQ(n, (s32)c.bytes.size());
        EXPECT_EQ(std::vector<u8>(out, out + n), c.bytes);
        const u8* p = out;
        std::vector<s32> back;
        for (s32 index = 0; collision_leafNext(&p, &index);) back.push_back(index);
        EXPECT_EQ(back, c.indices);
        EXPECT_EQ(collision_encodeLeafList(c.indices.data(), (s32)c.indices.size(), out, n - 1), -1);
    }
}

// ---- Triangles from display lists ----

TEST(CollisionWorld, TrianglesFromAListsCommands) {
    collision_fresh_ram();
    u8* v = (u8*)port_heap_alloc(32 * 16, 1, 0, 0);
    memset(v, 0, 32 * 16);
    for (s16 i = 0; i < 32; i++) {
        s16 p[3] = {(s16)(10 * i), (s16)(-i), (s16)(100 - i)};
        memcpy(v + 16 * i, p, 6);
    }
    u32 a = (u32)(uintptr_t)v;
    auto* list = (DisplayListCommand*)port_heap_alloc(10 * 8, 1, 0, 0);
    const DisplayListCommand cmds[] = {
        {0x01020040, a},                  // 32 vertices into slots 0..31
        {0x05020406, 0},                  // G_TRI1 slots 1 2 3
        {0x06080A0C, 0x000E1012},         // G_TRI2 (4 5 6) (7 8 9)
        {0x10000000 | 30u << 23 | 29u << 18 | 5u << 15 | 3u << 10 | 2u << 5 | 1u,
         2u << 30 | 10u << 25 | 11u << 20 | 12u << 15 | 13u << 10 | 14u << 5 | 15u},  // four; last slot 5<<2|2 = 22
        {0x05400204, 0},                  // G_TRI1 naming slot 32: skipped
        {0x01001044, a},                  // G_VTX ending at slot 34: skipped
        {0xDE000000, a},                  // G_DL: not followed
        {0xDF000000, 0},
    };
    memcpy(list, cmds, sizeof cmds);
    EXPECT_EQ(collision_listTriCount(list), 8);  // the skipped G_TRI1 is still counted
    collision_allocTriangles();
    collision_beginSet(0);
    collision_countListTris(list);
    collision_allocSet();
    collision_addTrisFromDisplayList(list);
    collision_commitSet(0);
    const s32 expect[][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}, {3, 2, 1}, {30, 29, 22}};
    ASSERT_EQ(collision_curCount, 7);
    for (s32 i = 0; i < 7; i++) {
        for (s32 k = 0; k < 3; k++) EXPECT_EQ(collision_curTriangles[i].v[k], a + 16 * expect[i][k]) << i << k;
        const CollisionBounds& b = collision_curBounds[i];
        const CollisionHeight& h = collision_curHeights[i];
        s32 lo = std::min({expect[i][0], expect[i][1], expect[i][2]});
        s32 hi = std::max({expect[i][0], expect[i][1], expect[i][2]});
        EXPECT_EQ(b.minX, 10 * lo);
        EXPECT_EQ(b.maxX, 10 * hi);
        EXPECT_EQ(b.minZ, 100 - hi);
        EXPECT_EQ(b.maxZ, 100 - lo);
        EXPECT_EQ(h.minY, -hi);
        EXPECT_EQ(h.maxY, -lo);
    }
}

// ---- The tree against brute force ----

// Depth-first nodes by descending from the geometry alone: a node's children
// lie at firstChild and then each after the previous one's whole subtree.
void collect(CollisionNode* node, std::vector<CollisionNode*>* out, std::vector<CollisionNode*>* escapes,
             CollisionNode* escape) {
    out->push_back(node);
    escapes->push_back(escape);
    CollisionNode* c = collision_nodeChild(node);
    if (c == nullptr) return;
    for (int i = 0; i < 4; i++) {
        // The sibling follows the child's subtree, which lies contiguous in
        // the buffer: it starts after the subtree's last node and its list.
        std::vector<CollisionNode*> sub, subEsc;
        collect(c, &sub, &subEsc, nullptr);
        CollisionNode* last = sub.back();
        u8* end = (u8*)last + sizeof(CollisionNode);
        if (collision_nodeChild(last) == nullptr) {
            const u8* p = collision_leafList(last);
            for (s32 idx = 0; collision_leafNext(&p, &idx);) {
            }
            end = (u8*)p;
        }
        CollisionNode* sibling = i < 3 ? (CollisionNode*)(((uintptr_t)end + 3) & ~(uintptr_t)3) : escape;
        collect(c, out, escapes, sibling);
        c = sibling;
    }
}

TEST(CollisionWorld, TreeLeavesHoldTheTrianglesOverTheirSquares) {
    collision_fresh_ram();
    std::mt19937 rng(5701);
    std::vector<SoupTri> soup = random_soup(rng, 300);
    collision_build_soup(soup);
    collision_selectArea(0);
    ASSERT_EQ(collision_curCount, 300);
    std::vector<CollisionNode*> nodes, escapes;
    collect(collision_curTree, &nodes, &escapes, nullptr);
    EXPECT_EQ((s32)nodes.size(), collision_mapNodeCount);
    s32 leaves = 0;
    for (size_t i = 0; i < nodes.size(); i++) {
        CollisionNode* n = nodes[i];
        // Threaded: every node's next is its escape node.
        EXPECT_EQ(collision_nodeNext(n), escapes[i]) << i;
        D3 h = {(double)n->halfSize, 16000, (double)n->halfSize};
        // Triangles within 2 units of touching the square may go either way
        // (the test's edge slack); the rest must be listed exactly.
        std::vector<s32> over, near;
        double lo = 1e9, hi = -1e9;
        for (s32 k = 0; k < 300; k++) {
            D3 t[3];
            for (int j = 0; j < 3; j++)
                t[j] = {(double)soup[k].v[j][0] - n->centreX, (double)soup[k].v[j][1],
                        (double)soup[k].v[j][2] - n->centreZ};
            double gap = sat_gap(t, h);
            if (std::fabs(gap) < 2) near.push_back(k);
            if (gap < 0) {
                over.push_back(k);
                for (auto& v : soup[k].v) lo = std::min(lo, (double)v[1]), hi = std::max(hi, (double)v[1]);
            }
        }
        // One view: heights widened to even and odd.
        if (!over.empty() && near.empty()) {
            EXPECT_EQ(n->lowY, (s16)(((s32)lo - 1) & ~1)) << i;
            EXPECT_EQ(n->highY, (s16)((((s32)hi + 1) & ~1) + 1)) << i;
        }
        bool leaf = collision_nodeChild(n) == nullptr;
        if (near.empty()) EXPECT_EQ(leaf, over.size() < 10 || n->halfSize < 512) << i;
        if (!leaf) continue;
        leaves++;
        std::vector<s32> listed;
        const u8* p = collision_leafList(n);
        for (s32 idx = 0; collision_leafNext(&p, &idx);) listed.push_back(idx);
        auto has = [](const std::vector<s32>& v, s32 k) { return std::find(v.begin(), v.end(), k) != v.end(); };
        for (s32 k = 0; k < 300; k++)
            if (!has(near, k)) EXPECT_EQ(has(listed, k), has(over, k)) << "leaf " << i << " triangle " << k;
        EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    }
    EXPECT_EQ(leaves, collision_mapLeafCount);
    EXPECT_GT(leaves, 40);
}

// ---- Budgets ----

TEST(CollisionWorld, BudgetsStopWithTheirStatus) {
    if (in_scenario("triangles") || in_scenario("tree") || in_scenario("added")) {
        collision_fresh_ram();
        game_currentMap = 66;  // the smallest triangle budget: 8000 bytes, 333 triangles
        std::mt19937 rng(1);
        if (in_scenario("triangles")) {
            collision_build_soup(random_soup(rng, 334));
        } else if (in_scenario("added")) {
            // A list that gives more triangles than were counted for it.
            DisplayListCommand* counted = collision_soup_list(random_soup(rng, 2));
            DisplayListCommand* list = collision_soup_list(random_soup(rng, 3));
            collision_allocTriangles();
            collision_beginSet(0);
            collision_countListTris(counted);
            collision_allocSet();
            collision_addTrisFromDisplayList(list);
        } else {
            game_currentMap = 1;  // 10000 bytes of nodes
            collision_build_soup(random_soup(rng, 2400));
        }
        ADD_FAILURE() << "returned";
        return;
    }
    expect_fatal_scenarios("CollisionWorld.BudgetsStopWithTheirStatus",
                           {{"triangles", "debug_fatalTrap, status code 0C00004A"},
                            {"added", "debug_fatalTrap, status code 0C00004A"},
                            {"tree", "debug_fatalTrap, status code 0C00004B"}});
}

}  // namespace
