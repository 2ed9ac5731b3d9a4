// Heads and secondary motion on synthetic joints: the neck turn within its
// limits and rates, the hold and the return to rest, the humanoid hook's
// calls, look targets among characters and look-at points, the eye steps,
// the jaw and swing entries, the hanging chain and the collapse of hidden
// parts.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_look.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "support/game_run.h"

namespace {

constexpr float kDeg = 57.29577951f;
enum : s32 { kKind = 7, kJoints = 28, kHead = 12 };

// The yaw and pitch (default axis mode) of a joint's forward axis seen from
// another joint's frame: an independent reading with the standard library.
void forward_angles(const FloatMatrix& j, const FloatMatrix& f, float* yaw, float* pitch) {
    float w[3] = {j.m[2][0], j.m[2][1], j.m[2][2]}, l[3];
    for (int r = 0; r < 3; r++) l[r] = w[0] * f.m[r][0] + w[1] * f.m[r][1] + w[2] * f.m[r][2];
    *yaw = std::atan2(l[0], l[2]) * kDeg;
    *pitch = std::atan2(l[1], std::sqrt(l[0] * l[0] + l[2] * l[2])) * kDeg;
}

struct Heads : ::testing::Test {
    FloatMatrix joints[kJoints];
    CharacterKindData def{};
    CharacterBrain brain{};
    Character& ch = characters[0];
    Character& other = characters[1];
    LookState* ls = nullptr;

    void SetUp() override {
        game_test_fresh_heap();
        memset(characters, 0, sizeof(Character) * 3);
        character_clearKindTables();
        kindData[kKind] = &def;
        kindJointCounts[kKind] = kJoints;
        for (FloatMatrix& m : joints) mtx_identity(&m);
        joints[kHead].m[3][1] = 100.0f;
        ch.classId = 15;
        ch.kind = kKind;
        ch.playerNumber = 255;
        ch.health = 3;
        ch.sightRange = 100;
        ch.scaleX = ch.scaleY = 1.0f;
        ch.joints = joints;
        character_allocLookState(&ch);
        ls = (LookState*)ch.lookState;
        ASSERT_NE(ls, nullptr);
        game_frameTicks = 1;
        game_paused = 0;
        level_introFlag = 0;
        cutscene_running = 0;
        character_currentSlot = 0;
        look_hookCounter = 1;
        lookAt_points = nullptr;
        lookAt_count = 0;
    }
    void TearDown() override {
        ch.lookState = nullptr;
        lookAt_points = nullptr;
        lookAt_count = 0;
    }
    void turn(const float* target, s32 rateRow, s32 limitRow = 0) {
        character_turnNeck(kHead, 0, target, 0, limitRow, rateRow, 1, LOOK_TURN_YAW | LOOK_TURN_PITCH, 0, 0, 0.0f, 0);
    }
};

TEST_F(Heads, LookAnglesFollowTheAxisModes) {
    struct Case {
        s32 mode;
        float x, y, z, yaw, pitch;
    } cases[] = {
        {0, 0, 0, 1, 0, 0},    {0, 1, 0, 0, 90, 0},   {0, -1, 0, 0, -90, 0}, {0, 0, 0, -1, 180, 0},
        {0, 0, 1, 1, 0, 45},   {1, 1, 0, 0, 0, 0},    {1, 0, 0, -1, 90, 0},  {2, -1, 0, 0, 0, 0},
        {3, 0, -1, 0, 0, 0},   {3, -1, -1, 0, 0, 45},
    };
    for (const Case& c : cases) {
        float yaw, pitch;
        character_lookAngles(&yaw, &pitch, c.mode, c.x, c.y, c.z);
        EXPECT_NEAR(yaw, c.yaw, 0.01f) << c.mode << " " << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(pitch, c.pitch, 0.01f) << c.mode << " " << c.x << " " << c.y << " " << c.z;
    }
}

TEST_F(Heads, LimitsClampWithinTheMarginAndGiveUpBeyondIt) {
    struct Case {
        s32 row;
        float yaw, pitch, outYaw, outPitch;
    } cases[] = {
        {2, 80, 0, 70, 0},       // within the margin: clamped
        {2, 95, 20, 5, -3},      // past max + margin: both animated
        {2, 0, -50, 0, -10},     // pitch clamped to its minimum
        {2, 0, -75, 0, -3},      // past min - margin: the animated pitch
        {0, 100, 60, 70, 47},    // the default rules of a non-player
        {0, -100, -60, -70, -47},
        {12, 79, 10, 35, 10},    // 35 + 45 = 80
        {12, 81, 10, 5, -3},
    };
    for (const Case& c : cases) {
        float y = c.yaw, p = c.pitch, yb, pb;
        character_clampLookByKind(c.row, &y, &p, &yb, &pb, 5.0f, -3.0f, 0);
        EXPECT_EQ(y, c.outYaw) << c.row << " " << c.yaw << " " << c.pitch;
        EXPECT_EQ(p, c.outPitch) << c.row << " " << c.yaw << " " << c.pitch;
        EXPECT_EQ(yb, c.yaw);
        EXPECT_EQ(pb, c.pitch);
    }
}

TEST_F(Heads, TheNeckTurnsTowardTheTargetAtTheRowsRateAndWithinTheLimits) {
    // Gain 1 and an unbounded step: one call faces the target.
    const float target[3] = {100.0f, 100.0f + 100.0f * std::tan(20.0f / kDeg) * std::sqrt(2.0f), 100.0f};
    turn(target, 8);
    float yaw, pitch;
    forward_angles(joints[kHead], joints[0], &yaw, &pitch);
    EXPECT_NEAR(yaw, 45.0f, 0.05f);
    EXPECT_NEAR(pitch, 20.0f, 0.05f);
    EXPECT_EQ(joints[kHead].m[3][1], 100.0f);  // the translation stays
    EXPECT_EQ(ls->hold[1], LOOK_HOLD_SEEN);
    // The sight cone follows a first-call head yaw (counter 0) only.
    EXPECT_EQ(ch.sightConeOffset, 0);

    // Row 0 from rest: the speed grows by at most 0.6 a call.
    for (FloatMatrix& m : joints) mtx_identity(&m);
    joints[kHead].m[3][1] = 100.0f;
    character_allocLookState(&ch);
    ls = (LookState*)ch.lookState;
    float y = 0.0f, speed = 0.0f;
    for (int n = 0; n < 60; n++) {
        mtx_identity(&joints[kHead]);
        joints[kHead].m[3][1] = 100.0f;
        turn(target, 0);
        float change = (45.0f - y) * 0.1f;
        speed = std::fabs(change) < std::fabs(speed) + 0.6f ? change : speed + (change > speed ? 0.6f : -0.6f);
        y += speed;
        ASSERT_NEAR(ls->yaw[1], y, 0.02f) << n;  // the game's arc tangent is a close approximation
        forward_angles(joints[kHead], joints[0], &yaw, &pitch);
        ASSERT_NEAR(yaw, y, 0.05f) << n;
    }
    EXPECT_NEAR(ls->yaw[1], 45.0f, 0.5f);

    // A target at 80 degrees: the default limit holds the head at 70.
    const float side[3] = {100.0f * std::sin(80.0f / kDeg), 100.0f, 100.0f * std::cos(80.0f / kDeg)};
    for (int n = 0; n < 200; n++) {
        mtx_identity(&joints[kHead]);
        joints[kHead].m[3][1] = 100.0f;
        turn(side, 0);
    }
    EXPECT_NEAR(ls->yaw[1], 70.0f, 0.01f);
}

TEST_F(Heads, ALostTargetIsHeldThenTheHeadSpringsAndBlendsBackAndTheSlotResets) {
    const float target[3] = {100.0f, 100.0f, 100.0f};
    auto pose = [&](const float* t) {
        mtx_identity(&joints[kHead]);
        joints[kHead].m[3][1] = 100.0f;
        turn(t, 0);
    };
    for (int n = 0; n < 80; n++) pose(target);
    float seen = ls->yaw[1];
    ASSERT_GT(seen, 40.0f);
    const float none[3] = {LOOK_NONE, LOOK_NONE, LOOK_NONE};
    float previous = 90.0f;
    for (int n = 1; n <= 40; n++) {
        pose(none);
        float yaw, pitch;
        forward_angles(joints[kHead], joints[0], &yaw, &pitch);
        if (n < 40) {
            EXPECT_EQ(ls->hold[1], 40 - n) << n;
            EXPECT_LE(yaw, previous + 1e-3f) << n;  // back toward the animated 0, never further out
            previous = yaw;
        }
    }
    // The count ran out: the slot is reset and the joint keeps its animated pose.
    EXPECT_EQ(ls->yaw[1], LOOK_NONE);
    EXPECT_EQ(ls->fade[1], LOOK_FADE_FULL);
    EXPECT_EQ(joints[kHead].m[2][2], 1.0f);
    EXPECT_EQ(joints[kHead].m[2][0], 0.0f);
    pose(none);  // nothing held: nothing turns
    EXPECT_EQ(joints[kHead].m[2][0], 0.0f);
}

TEST_F(Heads, DuringTheLevelIntroNoHeadTurnsAndEverySlotResets) {
    const float target[3] = {100.0f, 100.0f, 100.0f};
    level_introFlag = 1;
    for (int n = 0; n < 5; n++) turn(target, 8);
    EXPECT_EQ(joints[kHead].m[2][0], 0.0f);
    EXPECT_EQ(ls->yaw[1], LOOK_NONE);
    level_introFlag = 0;
}

TEST_F(Heads, TheHumanoidHooksFirstCallCountsAndTheSecondTurnsTheHeadTowardTheNearestCharacter) {
    other.classId = 1;
    other.kind = kKind;
    other.playerNumber = 0;
    other.posX = 300.0f;
    other.posZ = 300.0f;
    other.headPoint[0] = 300;
    other.headPoint[2] = 300;
    other.headTopY = 100;
    look_hookCounter = 0;
    jointHook_lookHumanoid((float*)joints);
    EXPECT_EQ(look_hookCounter, 1);
    EXPECT_EQ(joints[7].m[2][0], 0.0f);  // the neck stays as animated
    for (int n = 0; n < 300; n++) {
        mtx_identity(&joints[kHead]);
        joints[kHead].m[3][1] = 100.0f;
        look_hookCounter = 1;
        jointHook_lookHumanoid((float*)joints);
    }
    EXPECT_EQ(look_hookCounter, 2);
    float yaw, pitch;
    forward_angles(joints[kHead], joints[0], &yaw, &pitch);
    EXPECT_NEAR(yaw, 45.0f, 0.1f);
    EXPECT_NEAR(pitch, 0.0f, 0.1f);
    EXPECT_NEAR(character_eyeLinePoint[0], 30000.0f, 1.0f);  // joint + 100 x the unnormalised direction
    // Behind the head the cone (90 degrees) sees nobody.
    other.headPoint[2] = -300;
    float out[3];
    character_findLookTarget(out, kHead, 0, 0, 90.0f, 255, 0);
    EXPECT_EQ(out[0], LOOK_NONE);
    // Out of sight range (8 x 30 = 240 < 424): nobody either.
    other.headPoint[2] = 300;
    ch.sightRange = 30;
    character_findLookTarget(out, kHead, 0, 0, 90.0f, 255, 0);
    EXPECT_EQ(out[0], LOOK_NONE);
}

TEST_F(Heads, LookAtPointsInsideTheirRadiusAndTheConeWinNearestFirstFromTheStoredStart) {
    LookAtPoint points[4]{};
    auto point = [&](int i, s16 x, s16 z, float radius) {
        points[i] = LookAtPoint{x, 0, z, LOOKAT_ACTIVE, radius * radius, 0, (s16)(x + radius), (s16)(x - radius), 0};
    };
    point(0, 10, 200, 500);   // in front, 200 away
    point(1, -10, 200, 500);  // in front, the same distance
    point(2, 0, -100, 500);   // nearer, but behind the head
    point(3, 0, 100, 50);     // nearer, but its radius does not reach
    lookAt_points = points;
    lookAt_count = 4;
    lookAt_scanStart = 0;
    float out[3];
    character_findLookTarget(out, kHead, 0, 0, 90.0f, 255, 0);
    EXPECT_EQ(out[0], 10.0f);
    EXPECT_EQ(out[1], 50.0f);  // raised by 50
    EXPECT_EQ(lookAt_scanStart, 0);
    lookAt_scanStart = 1;  // a tie goes to the first met from the stored start
    character_findLookTarget(out, kHead, 0, 0, 90.0f, 255, 0);
    EXPECT_EQ(out[0], -10.0f);
    EXPECT_EQ(lookAt_scanStart, 1);
    for (int i = 3; i >= 0; i--) lookAt_disablePoint(i);
    EXPECT_EQ(lookAt_count, 0);
    character_findLookTarget(out, kHead, 0, 0, 90.0f, 255, 0);
    EXPECT_EQ(out[0], LOOK_NONE);
}

TEST_F(Heads, EyesCloseAGapBy8AStepWithATargetAnd4WithoutAndCentreWhenBlocked) {
    kindData[0] = &def;
    kindJointCounts[0] = kJoints;
    def.drawBytes44[0] = def.drawBytes44[1] = 20;
    def.drawBytes44[2] = def.drawBytes44[3] = 10;
    ch.kind = 0;
    // An eye-line point beyond 45 degrees to the side of the head: the full extent, 20.
    const float at[3] = {110.0f, 100.0f, 100.0f};
    std::vector<s16> steps;
    for (int n = 0; n < 3; n++) {
        memcpy(character_eyeLinePoint, at, sizeof at);
        character_updateHeadTracking(&ch);
        steps.push_back(ch.eyeS[0]);
    }
    EXPECT_EQ(steps, (std::vector<s16>{8, 16, 20}));
    EXPECT_EQ(ch.eyeS[1], 20);
    EXPECT_EQ(ch.eyeT[0], 0);
    for (float& v : character_eyeLinePoint) v = LOOK_NONE;
    character_updateHeadTracking(&ch);
    EXPECT_EQ(ch.eyeS[0], 16);
    ch.renderFlags = 4;
    character_updateHeadTracking(&ch);
    EXPECT_EQ(ch.eyeS[0], 0);
}

// ---- Secondary motion ----

TEST_F(Heads, TheFullyOpenDefaultJawIs8191AndFlappingTurnsBackWithNewRates) {
    PoseAdjustment list[8];
    ch.jawOpen = 255;
    ch.jawAngle = 0;
    ch.jawMode = 1;
    ch.jawRate = 30;
    PoseAdjustment* end = character_buildJawAdjustments(list, &ch, 3, 255);
    ASSERT_EQ(end - list, 2);
    EXPECT_EQ(list[0].target, 18);
    EXPECT_EQ(list[0].value, 8191);
    EXPECT_EQ(list[1].target, 20);
    EXPECT_EQ(jawAngleNow, 8191);
    EXPECT_LE(ch.jawRate, -40);  // at 255 a new rate points back
    EXPECT_GE(ch.jawRate, -59);
    // Down to 0: a new side factor within -10..9 and a rate outward.
    for (int n = 0; n < 20 && ch.jawOpen != 0; n++) character_buildJawAdjustments(list, &ch, 3, 255);
    ASSERT_EQ(ch.jawOpen, 0);
    character_buildJawAdjustments(list, &ch, 3, 255);
    EXPECT_GE(ch.jawSideFactor, -10);
    EXPECT_LE(ch.jawSideFactor, 9);
    EXPECT_GE(ch.jawRate, 40);
    EXPECT_LE(ch.jawRate, 59);
    // Mode 3 ends by itself; a kind without a jaw keeps its state.
    ch.jawMode = 3;
    ch.jawTimer = 2;
    for (int n = 0; n < 3; n++) character_buildJawAdjustments(list, &ch, 3, 255);
    EXPECT_EQ(ch.jawMode, 0);
    u8 open = ch.jawOpen;
    EXPECT_EQ(character_buildJawAdjustments(list, &ch, 255, 255), list);
    EXPECT_EQ(ch.jawOpen, open);
}

TEST_F(Heads, ANegativeSwingAngleSwingsBetween0AndMinus255WithAPositiveEntry) {
    PoseAdjustment list[4];
    ch.swingAngle = -30;
    ch.swingMode = 1;
    s32 lowest = 0, highest = 0;
    for (int n = 0; n < 200; n++) {
        PoseAdjustment* end = character_buildJawAdjustments(list, &ch, 255, 5);
        ASSERT_EQ(end - list, 1);
        EXPECT_EQ(list[0].target, 30);
        EXPECT_GE(list[0].value, 0);
        lowest = std::min<s32>(lowest, ch.swingAmount);
        highest = std::max<s32>(highest, ch.swingAmount);
    }
    EXPECT_EQ(lowest, -255);
    EXPECT_EQ(highest, 0);
    ch.swingMode = 0;  // back to rest by 60 a frame
    for (int n = 0; n < 5; n++) character_buildJawAdjustments(list, &ch, 255, 5);
    EXPECT_EQ(ch.swingAmount, 0);
}

TEST_F(Heads, TheChainKeepsItsLengthsFollowsItsTargetsAndHoldsStillWhilePaused) {
    ch.kind = 0;
    kindJointCounts[0] = kJoints;
    ch.classId = 1;
    ch.brain = &brain;
    for (int i = 0; i < 4; i++) joints[24 + i].m[3][1] = 100.0f - 30.0f * (float)i;  // a bent start
    for (int i = 0; i < 4; i++) joints[24 + i].m[3][0] = 10.0f * (float)i;
    chainResetMask = 0;
    character_updateChain(0);
    ChainState* cs = (ChainState*)brain.chainState;
    ASSERT_NE(cs, nullptr);
    auto length = [&](int i) {
        float d[3];
        for (int k = 0; k < 3; k++) d[k] = cs->points[i + 1][k] - cs->points[i][k];
        return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    };
    for (int n = 0; n < 20; n++) character_updateChain(0);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(length(i), chainSegmentLengths[0][i], 0.01f) << i;
    for (int i = 0; i < 4; i++) EXPECT_NEAR(joints[24 + i].m[3][0], cs->points[i][0], 1e-4f) << i;
    EXPECT_EQ(cs->easeCount, CHAIN_EASE_TICKS);
    float kept[5][3];
    memcpy(kept, cs->points, sizeof kept);
    game_paused = 1;
    character_updateChain(0);
    game_paused = 0;
    for (int i = 1; i < 5; i++)
        for (int k = 0; k < 3; k++) EXPECT_NEAR(cs->points[i][k], kept[i][k], 1e-3f) << i;
    // A fresh start lands on the targets at once; the snapping animation
    // leaves the animated joints.
    chainResetMask = 1;
    character_updateChain(0);
    EXPECT_EQ(chainResetMask, 0);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(length(i), chainSegmentLengths[0][i], 0.01f);
    ch.animId = 233;
    ch.renderFlags = 0;
    character_setChainAnimFlags(&ch);
    EXPECT_EQ(ch.renderFlags, 2);
    mtx_identity(&joints[25]);
    character_updateChain(0);
    EXPECT_EQ(joints[25].m[3][0], 0.0f);
    ch.animId = 206;
    ch.renderFlags = 0;
    character_setChainAnimFlags(&ch);
    EXPECT_EQ(ch.renderFlags, 1);
    ch.brain = nullptr;
}

TEST_F(Heads, HiddenPartsCollapseToTheirJointsPositionAtTheEndOfTheFrame) {
    ch.partBits = 1u << 3;
    joints[3].m[3][0] = 7.0f;
    game_paused = 1;
    character_updateExtras();
    EXPECT_EQ(joints[3].m[0][0], 1.0f);  // paused: nothing
    game_paused = 0;
    character_updateExtras();
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) EXPECT_EQ(joints[3].m[r][c], 0.0f);
    EXPECT_EQ(joints[3].m[3][0], 7.0f);
    EXPECT_EQ(joints[2].m[0][0], 1.0f);
    ch.partBits = 0;
}

}  // namespace
