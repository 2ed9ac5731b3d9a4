// Geometry queries on tables of cases, and the animation stepper's end rules.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/geometry.h"
#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port_fpu.h"

namespace {

// Each test in this fixture first switches the floating-point unit to flush denormal results to
// zero, so the geometry code runs under that mode whichever test is run alone.
class Geometry : public ::testing::Test {
protected:
    void SetUp() override { port_fpu_enable_flush_to_zero(); }
};

TEST_F(Geometry, RaysSegmentsAndSpheres) {
    // The ray starts at the origin with a direction of length 1, so the t values in the table are
    // plain distances along z.
    const Vec3f origin = {0, 0, 0}, dir = {0, 0, 1};
    struct Case {
        // The ray call and the segment call share one row: ray and segment are their two expected
        // return values, and length is read by the segment call alone.
        Vec3f centre;
        float radius, length;
        s32 ray, segment;
        float tEnter, tExit;
    };
    // The last row derives its distances from the half chord: sqrt(2 * 2 - 1.2 * 1.2) = 1.6, so
    // the points lie at 10 - 1.6 = 8.4 and 10 + 1.6 = 11.6.
    const Case cases[] = {
        {{0, 0, 10}, 2, 100, 1, 1, 8, 12},     // straight ahead
        {{0, 0, 10}, 2, 5, 1, 0, 8, 12},       // ahead but past the segment's end
        {{0, 0, -10}, 2, 100, 0, 0, -8, -12},  // wholly behind
        {{0, 3, 10}, 2, 100, 0, 0, 0, 0},      // passes beside it
        {{0, 0, 1}, 2, 100, 1, 1, 3, -1},      // from inside: the forward point first
        {{0, 1.2f, 10}, 2, 100, 1, 1, 8.4f, 11.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre.y * 100 + c.centre.z);
        Vec3f enter = {}, exit = {};
        float t0 = 0, t1 = 0;
        EXPECT_EQ(math_raySphere(&origin, &dir, &c.centre, &enter, c.radius, &exit, &t0, &t1), c.ray);
        // A sphere wholly behind returns 0 but still has both crossings written, so that row is
        // checked too. Only the row that misses the sphere, marked by a tEnter of 0, has no points
        // to compare.
        if (c.ray || c.tEnter != 0) {
            EXPECT_FLOAT_EQ(t0, c.tEnter);
            EXPECT_FLOAT_EQ(t1, c.tExit);
            EXPECT_FLOAT_EQ(enter.z, c.tEnter);
            EXPECT_FLOAT_EQ(exit.z, c.tExit);
        }
        EXPECT_EQ(math_segmentHitsSphere(&origin, &dir, &c.centre, &enter, c.radius, c.length, &exit, &t0, &t1),
                  c.segment);
    }

    // The segment is given as a start and an offset, not as two ends, so it runs from (1, 1, 1) to
    // (11, 1, 1).
    const Vec3f start = {1, 1, 1}, delta = {10, 0, 0}, zero = {0, 0, 0};
    struct Closest {
        const Vec3f* delta;
        Vec3f point, want;
        float t;
    };
    // The returned point is clamped to the segment but t is not: for x = 20, t is (20 - 1) / 10 =
    // 1.9 while the point stays at the end, x = 11. A zero offset gives the start and t = 0.
    const Closest closest[] = {
        {&delta, {5, 7, -3}, {5, 1, 1}, 0.4f},
        {&delta, {20, 0, 0}, {11, 1, 1}, 1.9f},  // beyond the end
        {&delta, {-4, 2, 2}, {1, 1, 1}, -0.5f},  // before the start
        {&zero, {5, 5, 5}, {1, 1, 1}, 0.0f},
    };
    for (const Closest& c : closest) {
        Vec3f out;
        // 99 is no expected result, so the zero-length row passes only if t is really written.
        float t = 99;
        math_closestPointOnSegment(&start, c.delta, &c.point, &out, &t);
        EXPECT_FLOAT_EQ(t, c.t);
        EXPECT_FLOAT_EQ(out.x, c.want.x);
        EXPECT_FLOAT_EQ(out.y, c.want.y);
        EXPECT_FLOAT_EQ(out.z, c.want.z);
    }
}

TEST_F(Geometry, TrianglesBoxesAndBounds) {
    // The nine numbers are three vertices, (10, 0, 0), (0, 0, 0) and (0, 0, 10). Both edges used
    // below start at the middle one.
    const s16 tri[9] = {10, 0, 0, 0, 0, 0, 0, 0, 10};
    Vec3f a, b, n;
    ASSERT_EQ(math_triangleAxes(tri, &a, &b, &n), 1);
    // e1 = (10, 0, 0), e2 = (0, 0, 10): n = e1 × e2 = (0, -100, 0); a = e1 × n.
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, -100);
    EXPECT_EQ(n.z, 0);
    EXPECT_EQ(a.z, -1000);
    EXPECT_EQ(b.x, 10);
    // The normal is an optional output: a null pointer for it must not change the result.
    EXPECT_EQ(math_triangleAxes(tri, &a, &b, nullptr), 1);
    // The first and third vertices are the same, so the triangle has no area and the call must
    // return 0.
    const s16 flat[9] = {1, 2, 3, 4, 5, 6, 1, 2, 3};
    EXPECT_EQ(math_triangleAxes(flat, &a, &b, &n), 0);

    FloatMatrix m;
    mtx_identity(&m);
    struct Box {
        float x, y, z;
        s32 want;
    };
    // The wanted value is the depth -z cut to a whole number, so -10.7 gives 10, and 0 means
    // outside. The half sizes widen the side limits: x = 125 passes because 125 - 30 = 95 is under
    // 100, while 131 - 30 = 101 is not.
    const Box boxes[] = {
        {0, 0, -50, 50}, {0, 0, -5, 0},      // nearer than the near plane
        {0, 0, -2000, 0},                    // beyond the far plane
        {125, 0, -50, 50}, {131, 0, -50, 0},  // x limit 100 with half size 30
        {0, -79, -50, 50}, {0, -81, -50, 0},  // y limit 60 with half size 20
        {0, 0, -10.7f, 10},
    };
    for (const Box& c : boxes)
        EXPECT_EQ(math_pointInViewBox(&m, c.x, c.y, c.z, 30, 20, 10, 1000, 100, 60), c.want)
            << c.x << " " << c.y << " " << c.z;

    // The limits themselves count as inside: 19500 either way on x and z, and -9500 at the bottom
    // of y. The failing rows step just past one limit each.
    const Vec3f bounds[] = {{19500, 0, -19500}, {0, -9500, 0}, {0, -9500.5f, 0}, {19500.1f, 0, 0}, {0, 19501, 0}};
    const s32 inside[] = {1, 1, 0, 0, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(math_insideWorldBounds(&bounds[i]), inside[i]) << i;
}

TEST_F(Geometry, ClippedProjectionAndViewMasks) {
    static View view;
    view.centreX = 146;
    view.centreY = 108;
    view.halfWidth = 145;
    view.halfHeight = 107;
    View* saved = view_views;
    view_views = &view;
    // The shared view state is swapped out here and put back after the loop. The checks in between
    // are EXPECT, which carries on after a failure, so the restore is always reached.
    float savedNear = view_defaultNear;
    view_defaultNear = 10;
    // A camera-projection whose w is the depth -z.
    FloatMatrix& m = view_cameraProjection[0];
    mtx_identity(&m);
    m.m[2][3] = -1;
    m.m[3][3] = 0;
    struct Case {
        Vec3f p;
        s32 ok;
        float sx, sy;
    };
    // In the first row the depth is 200, so x / w = 0.5 and y / w = 0.25, giving 146 + 75 = 221
    // and 108 - 28 = 80; y is subtracted because the screen counts downwards. Both depth limits
    // are exclusive, so 10 and 6000 are refused.
    const Case cases[] = {
        {{100, 50, -200}, 1, 146 + 150 * 0.5f, 108 - 112 * 0.25f},
        {{0, 0, -6000}, 0, 0, 0},  // exactly 6000 deep
        {{0, 0, -5999}, 1, 146, 108},
        {{0, 0, -10}, 0, 0, 0},  // at the near limit
        {{0, 0, 50}, 0, 0, 0},   // behind
    };
    for (const Case& c : cases) {
        float screen[2] = {-1, -1}, z, w, inv = -1;
        EXPECT_EQ(view_projectPointClipped(&c.p, screen, &z, &w, &inv, 0), c.ok) << c.p.z;
        // The depth is written for refused points as well, so this check stands outside the
        // condition.
        EXPECT_EQ(w, -c.p.z);
        if (c.ok) {
            EXPECT_FLOAT_EQ(screen[0], c.sx);
            EXPECT_FLOAT_EQ(screen[1], c.sy);
            EXPECT_FLOAT_EQ(inv, 1 / w);
        }
    }
    float screen[2];
    EXPECT_EQ(view_projectPointClipped(&cases[0].p, screen, nullptr, nullptr, nullptr, 0), 1);
    view_views = saved;
    view_defaultNear = savedNear;

    s32 savedCount = playerCountMinusOne;
    u8 record[4] = {0, 0, 0x04, 0x00};  // views 2
    // With this record the answer changes between 1 and 2: it is masked out at 1 and below,
    // including -1, and no longer masked from 2 on.
    const s32 counts[] = {-1, 0, 1, 2, 3};
    const s32 masked[] = {1, 1, 1, 0, 0};
    for (int i = 0; i < 5; i++) {
        playerCountMinusOne = counts[i];
        EXPECT_EQ(view_isMaskedOut(record), masked[i]) << counts[i];
    }
    playerCountMinusOne = savedCount;
}

TEST_F(Geometry, AnimationStepEndRules) {
    u8 table[24] = {};
    // Rows are 12 bytes long and byte 4 of a row is its frame count. The counter has 16 fraction
    // bits, so two frames end at 2 * 65536 - 1 = 131071.
    table[12 + 4] = 2;  // row 1: two frames, end 131071
    const u8* saved = objsprite_animationTable;
    objsprite_animationTable = table;
    u32 savedTicks = game_frameTicks;
    // Two ticks a step double the speed: 100000 + 2 * 40000 = 180000, and backwards 1000 - 2 *
    // 40000 = -79000.
    game_frameTicks = 2;
    struct Case {
        u8 mode;
        s32 speed, counter;
        u32 result;
        s32 wantSpeed, wantCounter;
    };
    // Past the end by 180000 % 131071 = 48929, mode 4 turns back to 131071 - 48929 = 82142 with
    // the speed negated, and mode 0 wraps to 48929. Only mode 1 returns 1.
    const Case cases[] = {
        {0, 1000, 1000, 0, 1000, 3000},
        {1, 40000, 100000, 1, 40000, 180000},       // past the end: reported only
        {2, 40000, 100000, 0, 0, 131071},           // stops at the end
        {4, 40000, 100000, 0, -40000, 131071 - 180000 % 131071},
        {0, 40000, 100000, 0, 40000, 180000 - 131071},
        {8, -40000, 1000, 0, -40000, -79000},       // the start is ignored
        {16, -40000, 1000, 0, 0, 0},
        {4, -40000, 1000, 0, 40000, 79000},         // bounces off the start
        {0, -40000, 1000, 0, -40000, -79000 + 131071},
    };
    for (const Case& c : cases) {
        s32 speed = c.speed, counter = c.counter;
        EXPECT_EQ(objsprite_stepAnimation(1, &speed, &counter, c.mode), c.result) << (int)c.mode;
        EXPECT_EQ(speed, c.wantSpeed) << (int)c.mode;
        EXPECT_EQ(counter, c.wantCounter) << (int)c.mode;
    }
    game_frameTicks = savedTicks;
    objsprite_animationTable = saved;
}

TEST_F(Geometry, CharacterHeadingsAndCorpses) {
    static Character ch;
    static CharacterBrain brain;
    memset(&ch, 0, sizeof(ch));
    memset(&brain, 0, sizeof(brain));
    // The angle is heading / 256 + 64, kept to a byte, and the division rounds toward zero. That
    // is why -1 still gives 64 and only -256 gives 63.
    const s16 headings[] = {0, 0x4000, -0x4000, 0x7FFF, -1, -256};
    const s32 angles[] = {64, 128, 0, 191, 64, 63};
    for (int i = 0; i < 6; i++) {
        ch.heading = headings[i];
        EXPECT_EQ(character_headingByteAngle(&ch), angles[i]) << headings[i];
    }
    // The brain pointer is still null here, so the heading's high byte comes back with no offset
    // taken off.
    ch.heading = 0x1234;
    EXPECT_EQ(character_headingByteRelative(&ch), 0x12);
    ch.brain = &brain;
    // The offset is subtracted before the high byte is taken: 0x1234 - 0x0200 = 0x1034, which
    // gives 0x10.
    brain.moveHeadingOffset = 0x0200;
    EXPECT_EQ(character_headingByteRelative(&ch), 0x10);

    // Multiplayer, or a class that keeps its corpse: class 5, behaviour state cleared.
    u32 savedMap = game_currentMap;
    u8 savedMulti = game_multiplayer;
    game_currentMap = 20;
    game_multiplayer = 1;
    ch.classId = 7;
    brain.state = 9;
    character_makeCorpse(&ch);
    EXPECT_EQ(ch.kindMode, 3);
    EXPECT_EQ(ch.classId, 5u);
    EXPECT_EQ(brain.state, 0);
    // Map 51: only the state byte.
    game_currentMap = 51;
    ch.classId = 7;
    ch.kindMode = 0;
    character_makeCorpse(&ch);
    EXPECT_EQ(ch.kindMode, 3);
    EXPECT_EQ(ch.classId, 7u);
    game_currentMap = savedMap;
    game_multiplayer = savedMulti;

    // Itself by 255 or its own id, when it has joint matrices.
    ch.id = 42;
    ch.joints = nullptr;
    EXPECT_EQ(character_getIfModelled(255, &ch), nullptr);
    // The pointer only has to be non-null for this query, so the address of an unrelated object
    // serves.
    ch.joints = &brain;
    EXPECT_EQ(character_getIfModelled(255, &ch), &ch);
    EXPECT_EQ(character_getIfModelled(42, &ch), &ch);
}

}  // namespace
