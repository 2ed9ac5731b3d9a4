// Lightning bolts: a bolt of two points is a straight line; the zigzag of a
// longer one keeps its ends, spaces its points evenly along the line and
// stays within its bounds; an invisible bolt is not moved but still ages.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/bolt.h"
#include "port_ram.h"
#include "support/game_run.h"

namespace {

class Bolts : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        game_frameTicks = 2;
        game_frameTime = 1.0f;
    }
    static Bolt* make(s16 count, u8 flags, float amplitude) {
        BoltParams p;
        memset(&p, 0, sizeof p);
        p.life = 10;
        p.count = count;
        p.regenBase = 3.0f;
        p.flags = flags;
        p.amplitude = amplitude;
        p.hookA = -1;
        p.hookB = -1;
        p.start = {0, 0, 0};
        p.end = {100, 0, 0};
        p.reference = {0, 1, 0};
        p.length = 100;
        p.inverseLength = 0.01f;
        Bolt* b = dbobj_createBolt(&p, 8, OBJECT_NO_OWNER, 0);
        EXPECT_NE(b, nullptr);
        return b;
    }
};

TEST_F(Bolts, TwoPointsMakeAStraightLine) {
    Bolt* b = make(2, BOLT_VISIBLE, 30.0f);
    EXPECT_EQ(b->vertexBlockSize, 7 * 64);
    EXPECT_EQ((u8*)b->data, (u8*)b + BOLT_FIXED_SIZE + 2 * BOLT_POINT_SIZE);
    dbobj_updateBolt(&b->head, nullptr);
    EXPECT_FLOAT_EQ(b->regenTimer, 3.0f);  // rebuilt on the first update
    const BoltPoint* p = b->points;
    EXPECT_EQ(p[0].world.x, 0.0f);
    EXPECT_EQ(p[0].world.y, 0.0f);
    EXPECT_EQ(p[0].world.z, 0.0f);
    EXPECT_FLOAT_EQ(p[1].world.x, 100.0f);
    EXPECT_EQ(p[1].world.y, 0.0f);
    EXPECT_EQ(p[1].world.z, 0.0f);
}

TEST_F(Bolts, TheZigzagKeepsItsEndsAndItsBounds) {
    const float x = 10.0f;
    Bolt* b = make(9, BOLT_VISIBLE, x);
    dbobj_updateBolt(&b->head, nullptr);
    bool moved = false;
    for (s32 i = 0; i < 9; i++) {
        const BoltPoint& p = b->points[i];
        // Each midpoint is its neighbours' mean plus at most x: never 2x away.
        EXPECT_LT(std::fabs(p.a), 2 * x) << i;
        EXPECT_LT(std::fabs(p.b), 2 * x) << i;
        EXPECT_FLOAT_EQ(p.c, i / 8.0f) << i;
        // World: along x by c, up by b, sideways (z) by a.
        EXPECT_NEAR(p.world.x, 100.0f * p.c, 1e-3f) << i;
        EXPECT_NEAR(p.world.y, p.b, 1e-4f) << i;
        EXPECT_NEAR(p.world.z, p.a, 1e-4f) << i;
        if (p.a != 0.0f || p.b != 0.0f) moved = true;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(b->points[0].a, 0.0f);
    EXPECT_EQ(b->points[8].a, 0.0f);
    EXPECT_EQ(b->points[8].b, 0.0f);
}

TEST_F(Bolts, AnInvisibleBoltAgesButIsNotMoved) {
    Bolt* b = make(3, BOLT_LIFE_COUNTS, 5.0f);
    b->points[1].world = {-7, -7, -7};
    for (s32 i = 0; i < 5; i++) dbobj_updateBolt(&b->head, nullptr);  // life 10 -> 0
    EXPECT_EQ(b->head.kind, BOLT_KIND);
    EXPECT_EQ(b->points[1].world.x, -7.0f);
    EXPECT_NE(b->points[1].c, 0.0f);  // jittered all the same
    dbobj_updateBolt(&b->head, nullptr);
    EXPECT_EQ(b->head.kind, OBJECT_KIND_KILLED);
}

}  // namespace
