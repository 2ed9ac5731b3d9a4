// The electric arc: its curve table against the Bezier formula, the jagged
// points within the jitter radius of the curve, and the arc that goes with
// its character.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"
#include "game/levels/arc.h"
#include "port_ram.h"
#include "support/game_run.h"

namespace {

class Arcs : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        object_resetLists(0);
        object_resetWalkStack();
        // Two ticks pass in each update; the ageing test counts on it.
        game_frameTicks = 2;
        memset(characters, 0, sizeof(Character) * CHARACTER_SLOTS);
    }
    // Makes a timed arc with a life of 10 ticks and n points between its ends. The extra data has
    // room for an ArcFollowData even when no hook is set, so each test can use the same helper and
    // change the parameters afterwards.
    static Arc* make(s32 n, float jitter, const Vec3f (&control)[4], s8 hook = ARC_HOOK_NONE) {
        ArcParams p;
        memset(&p, 0, sizeof p);
        p.life = 10;
        p.flags = ARC_TIMED;
        for (s32 i = 0; i < 4; i++) p.control[i] = control[i];
        p.hook = hook;
        p.count = n;
        p.jitter = jitter;
        p.regenMin = 4;
        p.regenRange = 3;
        Arc* a = dbobj_createArc(&p, sizeof(ArcFollowData), OBJECT_NO_OWNER, 0);
        EXPECT_NE(a, nullptr);
        return a;
    }
};

// The cubic written out in double precision, as a reference independent of the arc's own table.
double bezier(double p0, double p1, double p2, double p3, double t) {
    double s = 1 - t;
    return s * s * s * p0 + 3 * t * s * s * p1 + 3 * t * t * s * p2 + t * t * t * p3;
}
// The derivative of the cubic above by t; at t = 0 it is 3 * (p1 - p0), here 300 for x.
double bezierSlope(double p0, double p1, double p2, double p3, double t) {
    double s = 1 - t;
    return 3 * s * s * (p1 - p0) + 6 * s * t * (p2 - p1) + 3 * t * t * (p3 - p2);
}

TEST_F(Arcs, TheCurveTableFollowsTheBezierAndTheJaggedPointsStayNearIt) {
    const Vec3f P[4] = {{0, 0, 0}, {100, 300, 0}, {200, -100, 50}, {300, 0, 0}};
    Arc* a = make(4, 20.0f, P);
    EXPECT_EQ(a->head.kind, ARC_KIND);
    // Four inner points cut the curve into five steps, and 1 / 5 = 0.2.
    EXPECT_FLOAT_EQ(a->step, 0.2f);
    EXPECT_EQ(a->vertexBlockSize, 4 * 48 + 96);
    // The timer is drawn from regenMin to regenMin + regenRange, 4 to 7 here.
    EXPECT_GE(a->regenTimer, 4);
    EXPECT_LE(a->regenTimer, 7);
    // The table holds the inner points only: entry 0 is t = 0.2, not the start of the curve.
    const ArcCurvePoint* c = dbobj_arcCurve(a);
    for (s32 k = 1; k <= 4; k++) {
        double t = 0.2 * k;
        const ArcCurvePoint& q = c[k - 1];
        EXPECT_NEAR(q.point.x, bezier(0, 100, 200, 300, t), 1e-3) << k;
        EXPECT_NEAR(q.point.y, bezier(0, 300, -100, 0, t), 1e-3) << k;
        EXPECT_NEAR(q.point.z, bezier(0, 0, 50, 0, t), 1e-3) << k;
        EXPECT_NEAR(q.tangent.x, bezierSlope(0, 100, 200, 300, t), 1e-3) << k;
        EXPECT_NEAR(q.tangent.y, bezierSlope(0, 300, -100, 0, t), 1e-3) << k;
        EXPECT_NEAR(q.tangent.z, bezierSlope(0, 0, 50, 0, t), 1e-3) << k;
        // Both side vectors are unit vectors across the tangent.
        float dot1 = q.side1.x * q.tangent.x + q.side1.y * q.tangent.y + q.side1.z * q.tangent.z;
        // The tangent is not a unit vector (its x part alone is 300), so rounding errors grow with
        // it and the tolerance is wider than for the length below.
        EXPECT_NEAR(dot1, 0.0f, 1e-2);
        EXPECT_NEAR(q.side1.x * q.side1.x + q.side1.y * q.side1.y + q.side1.z * q.side1.z, 1.0f, 1e-4);
    }
    // The jitter is random, so one round could stay within the radius by luck.
    for (s32 round = 0; round < 20; round++) {
        dbobj_arcJitter(a);
        // This array includes both ends, so j[k] belongs to c[k - 1], and j[0] and j[5] must stay
        // exactly on the control points.
        const Vec3f* j = dbobj_arcPoints(a);
        EXPECT_EQ(j[0].x, 0.0f);
        EXPECT_EQ(j[5].x, 300.0f);
        for (s32 k = 1; k <= 4; k++) {
            float dx = j[k].x - c[k - 1].point.x, dy = j[k].y - c[k - 1].point.y, dz = j[k].z - c[k - 1].point.z;
            EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), 20.0f + 1e-3f);
        }
    }
}

// On a straight line the curve has no bend to take a sideways direction from, yet both side
// vectors must still be usable. The single inner point lies at t = 0.5, x = 150, and may move only
// in y and z.
TEST_F(Arcs, AStraightArcStillJittersInBothDirectionsAcrossIt) {
    const Vec3f P[4] = {{0, 0, 0}, {100, 0, 0}, {200, 0, 0}, {300, 0, 0}};
    Arc* a = make(1, 10.0f, P);
    float spanY = 0, spanZ = 0;
    for (s32 round = 0; round < 50; round++) {
        dbobj_arcJitter(a);
        const Vec3f& m = dbobj_arcPoints(a)[1];
        EXPECT_NEAR(m.x, 150.0f, 1e-3);
        // Keeps the largest offset of all rounds, as a single one may fall close to 0.
        spanY = std::fmax(spanY, std::fabs(m.y));
        spanZ = std::fmax(spanZ, std::fabs(m.z));
    }
    EXPECT_GT(spanY, 1.0f);
    EXPECT_GT(spanZ, 1.0f);
    Vec3f third1, third2;
    dbobj_thirdPoints(&P[0], &P[3], &third1, &third2);
    // The fractions are 0.333 and 0.6667 rather than exact thirds: 300 * 0.333 = 99.9 and 300 *
    // 0.6667 = 200.01.
    EXPECT_FLOAT_EQ(third1.x, 99.9f);
    EXPECT_FLOAT_EQ(third2.x, 200.01f);
}

TEST_F(Arcs, ATimedArcAgesAndAFollowingArcGoesWithItsCharacter) {
    const Vec3f P[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    Arc* timed = make(2, 1.0f, P);
    for (s32 i = 0; i < 5; i++) dbobj_updateArc(&timed->head, nullptr);   // 10 ticks
    EXPECT_EQ(timed->head.kind, ARC_KIND);
    // Five updates used up the life of 10 without ending the arc; it takes one more update to kill
    // it.
    dbobj_updateArc(&timed->head, nullptr);
    EXPECT_EQ(timed->head.kind, OBJECT_KIND_KILLED);
    // The joint hook: a character without joint matrices ends it.
    Character* ch = &characters[2];
    ch->classId = 1;
    ch->id = 4;
    Arc* follow = make(2, 1.0f, P, ARC_HOOK_JOINT);
    follow->p.flags = 0;
    // The reference lies in the arc's own data block, so it can be bound only once the arc exists.
    dbobj_bind(&((ArcFollowData*)follow->data)->ref, ch);
    dbobj_updateArc(&follow->head, nullptr);
    EXPECT_EQ(follow->head.kind, OBJECT_KIND_KILLED);
    // A negative regeneration range counts as 0.
    Arc* steady = make(2, 1.0f, P);
    steady->p.flags = 0;
    steady->p.regenMin = 0;
    steady->p.regenRange = -5;
    // With regenMin 0 and the range counted as 0, the timer must read 0 after the update instead
    // of falling below it.
    steady->regenTimer = 0;
    dbobj_updateArc(&steady->head, nullptr);
    EXPECT_EQ(steady->regenTimer, 0);
}

}  // namespace
