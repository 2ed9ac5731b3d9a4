// Node queries against brute-force searches over every node of a built tree,
// and set 0's ground height at a point.
#include "collision_fixture.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"

namespace {

// Every node in depth-first order: first child, else next.
std::vector<CollisionNode*> every_node() {
    std::vector<CollisionNode*> out;
    for (CollisionNode* n = collision_curTree; n != nullptr;) {
        out.push_back(n);
        CollisionNode* c = collision_nodeChild(n);
        n = c != nullptr ? c : collision_nodeNext(n);
    }
    return out;
}

TEST(CollisionNodes, LeavesForPointsAndRadiiAgreeWithBruteForce) {
    collision_fresh_ram();
    std::mt19937 rng(5707);
    collision_build_soup(random_soup(rng, 300));
    collision_selectArea(0);
    std::vector<CollisionNode*> nodes = every_node();
    std::vector<CollisionNode*> leaves;
    for (CollisionNode* n : nodes)
        if (collision_nodeChild(n) == nullptr) leaves.push_back(n);
    std::uniform_int_distribution<int> pos(-9000, 9000), radius(0, 3000);
    // Points on square edges as well: multiples of 512 lie on many of them.
    std::uniform_int_distribution<int> grid(-12, 12);
    for (int i = 0; i < 2000; i++) {
        s32 x = i % 2 ? pos(rng) : grid(rng) * 512, z = i % 3 ? pos(rng) : grid(rng) * 512;
        // The first leaf in depth-first order whose square holds the point, edges counted.
        CollisionNode* want = nullptr;
        s32 number = 0;
        for (size_t k = 0; k < leaves.size(); k++) {
            CollisionNode* n = leaves[k];
            if (std::abs(x - n->centreX) <= n->halfSize && std::abs(z - n->centreZ) <= n->halfSize) {
                want = n;
                number = (s32)k;
                break;
            }
        }
        ASSERT_EQ(collision_findNode(x, z), want) << x << "," << z;
        if (want != nullptr) EXPECT_EQ(collision_leafNumber(want), number);
        s32 r = radius(rng);
        std::vector<CollisionNode*> near;
        for (CollisionNode* n : leaves)
            if (std::abs(x - n->centreX) < r + n->halfSize && std::abs(z - n->centreZ) < r + n->halfSize)
                near.push_back(n);
        CollisionNode* out[400];
        s32 count = collision_findNodesInRadius(x, z, r, out, 400);
        ASSERT_EQ(std::vector<CollisionNode*>(out, out + count), near) << x << "," << z << " r " << r;
        // A smaller output holds the first ones and nothing past its end.
        if (near.size() >= 2) {
            CollisionNode* few[3] = {nullptr, nullptr, nullptr};
            few[2] = (CollisionNode*)1;
            EXPECT_EQ(collision_findNodesInRadius(x, z, r, few, 2), 2);
            EXPECT_EQ(few[0], near[0]);
            EXPECT_EQ(few[1], near[1]);
            EXPECT_EQ(few[2], (CollisionNode*)1);
        }
    }
    // Outside the root square: no leaf.
    EXPECT_EQ(collision_findNode(40000, 0), nullptr);
}

// Flat floors over the origin at the heights given, each its own triangle.
void floors(std::initializer_list<s16> heights) {
    std::vector<SoupTri> soup;
    for (s16 h : heights) soup.push_back({{{-100, h, -100}, {100, h, -100}, {0, h, 100}}});
    collision_fresh_ram();
    collision_build_soup(soup);
}

TEST(CollisionNodes, GroundHeightAtAPoint) {
    struct Case {
        std::initializer_list<s16> heights;
        s32 y, expect;
    } cases[] = {{{80, 120}, 100, 80}, {{120, 150}, 100, 120}, {{150, 120}, 100, 120}, {{100}, 100, 100}};
    for (const Case& c : cases) {
        floors(c.heights);
        CollisionTri tri;
        EXPECT_EQ(collision_groundHeightAt(0, c.y, 0, &tri), c.expect);
        EXPECT_EQ(collision_vertex(0, tri.v[0])[1], c.expect);
        EXPECT_EQ(collision_groundHeightAt(500, c.y, 0, nullptr), -10000);
    }
}

// Only triangles winding positively in the ground plane count; of those the
// height nearest the reference wins (the first on ties); none answers 0.
TEST(CollisionNodes, FacingGroundHeightNearestTheReference) {
    struct Floor {
        s16 h;
        bool positive;
    };
    struct Case {
        std::initializer_list<Floor> floors;
        float reference;
        s32 found;
        float height;
    } cases[] = {
        {{{80, true}, {120, true}}, 105.0f, 1, 120.0f},
        {{{80, true}, {120, false}}, 105.0f, 1, 80.0f},
        {{{90, true}, {110, true}}, 100.0f, 1, 90.0f},  // a tie: the first
        {{{80, false}}, 80.0f, 0, -1.0f},
    };
    for (const Case& c : cases) {
        std::vector<SoupTri> soup;
        for (const Floor& f : c.floors) {
            if (f.positive) soup.push_back({{{100, f.h, -100}, {-100, f.h, -100}, {0, f.h, 100}}});
            else soup.push_back({{{-100, f.h, -100}, {100, f.h, -100}, {0, f.h, 100}}});
        }
        collision_fresh_ram();
        collision_build_soup(soup);
        float height = -1.0f;
        EXPECT_EQ(collision_facingGroundHeight(&height, 0.5f, 0.5f, c.reference), c.found);
        EXPECT_EQ(height, c.height);
    }
}

}  // namespace
