// The behaviour update on synthetic routes and characters: a route walked
// point by point (arrival, snapping, the walking direction, the wrap and the
// start point), a route of one entry, and the view and sight cones of the
// script switches as tables of byte angles and distances.
#include <gtest/gtest.h>

#include "behaviour_fakes.h"
#include "game/characters/character_behaviour.h"
#include "game/characters/character_route.h"

using namespace behaviour_test;

namespace {

struct BehaviourFixture : ::testing::Test, Fixture {
    void SetUp() override { setUp(); }
    void TearDown() override { tearDown(); }
};

// Three path points on a square, 1000 apart; the route's header is its
// territory (none here).
const std::vector<std::array<s16, 3>> kSquare = {{{1000, 0, 0}}, {{1000, 0, 1000}}, {{0, 0, 1000}}};

// Puts the walker 5 units beside path point `p` and thinks once.
void arriveAt(Character* ch, s32 p) {
    ch->posX = kSquare[p][0] + 3.0f;
    ch->posZ = kSquare[p][2] + 4.0f;
    ch->scriptWait = 500;
    character_updateBehaviour(ch);
}

TEST_F(BehaviourFixture, ARouteIsWalkedPointByPointAndWrapsAtItsEnd) {
    setRoute(0, 0, 0, 0, kSquare);
    Character* ch = walker(5, 0);
    ch->arriveRadius = 2;  // 16 units
    ch->moveFlags = MOVEF_SNAP;

    // Far from the first point: the script heading faces it, nothing is reached.
    ch->posX = 1000.0f, ch->posZ = -500.0f;
    ch->scriptWait = 500;
    character_updateBehaviour(ch);
    EXPECT_EQ((u16)ch->scriptHeading, headingOf(0.0f, 500.0f));
    EXPECT_EQ(ch->pathPoint, 0);
    EXPECT_EQ(ch->scriptWait, 400);  // the script step counted one frame off
    EXPECT_EQ(ch->speed, 1.0f);

    // Each arrival snaps onto the point, wakes the script and steps on; the
    // end (entries - 1 = 3) wraps to point 0.
    std::vector<s32> visited;
    for (s32 i = 0; i < 5; i++) {
        s32 p = ch->pathPoint;
        visited.push_back(p);
        ch->animStatus = 0;
        arriveAt(ch, p);
        EXPECT_EQ(ch->posX, kSquare[p][0]);
        EXPECT_EQ(ch->posZ, kSquare[p][2]);
        EXPECT_EQ(ch->animStatus & 8, 8);
        EXPECT_EQ(ch->scriptWait, 0);
    }
    EXPECT_EQ(visited, (std::vector<s32>{0, 1, 2, 0, 1}));

    // Backwards (direction 255) from point 1: 1, 0, 2, 1.
    ch->pathPoint = 1;
    ch->pathDir = 255;
    visited.clear();
    for (s32 i = 0; i < 4; i++) {
        visited.push_back(ch->pathPoint);
        arriveAt(ch, ch->pathPoint);
    }
    EXPECT_EQ(visited, (std::vector<s32>{1, 0, 2, 1}));

    // pathStart 1 skips point 0 on the wrap.
    ch->pathDir = 1;
    ch->pathStart = 1;
    ch->pathPoint = 1;
    visited.clear();
    for (s32 i = 0; i < 4; i++) {
        visited.push_back(ch->pathPoint);
        arriveAt(ch, ch->pathPoint);
    }
    EXPECT_EQ(visited, (std::vector<s32>{1, 2, 1, 2}));

    // pathEnd 2 turns back before point 2.
    ch->pathStart = 0;
    ch->pathEnd = 2;
    ch->pathPoint = 0;
    visited.clear();
    for (s32 i = 0; i < 4; i++) {
        visited.push_back(ch->pathPoint);
        arriveAt(ch, ch->pathPoint);
    }
    EXPECT_EQ(visited, (std::vector<s32>{0, 1, 0, 1}));
}

TEST_F(BehaviourFixture, WithoutSnappingOrWakingTheArrivalOnlySteps) {
    setRoute(0, 0, 0, 0, kSquare);
    Character* ch = walker(5, 0);
    ch->arriveRadius = 2;
    ch->flagsA = 1u << 4;  // arrival does not wake the script
    arriveAt(ch, 0);
    EXPECT_EQ(ch->posX, 1003.0f);
    EXPECT_EQ(ch->posZ, 4.0f);
    EXPECT_EQ(ch->scriptWait, 400);
    EXPECT_EQ(ch->pathPoint, 1);
}

// A route of one entry (its territory alone) has no point to step to: the
// arrival keeps the start point instead of dividing by an end of 0.
TEST_F(BehaviourFixture, ARouteOfOneEntryKeepsItsStartPoint) {
    setRoute(0, 200, 300, 0, {});
    Character* ch = walker(5, 0);
    ch->arriveRadius = 2;
    ch->pathStart = 0;
    ch->posX = 200.0f, ch->posZ = 305.0f;  // beside the only entry
    character_updateBehaviour(ch);
    EXPECT_EQ(ch->pathPoint, 0);
    EXPECT_EQ(ch->scriptWait, 0);
}

TEST_F(BehaviourFixture, WithoutARouteTheCharacterStandsStill) {
    onCart([this] {
        Character* ch = walker(5, 3);  // route 3 was never set
        AnimationState* state = animate(ch);
        ch->speed = 12.0f;
        ch->moveAnim = 2;
        ch->moveAnimRate = 10;
        character_updateBehaviour(ch);
        EXPECT_EQ(ch->speed, 0.0f);
        // The move animation started at the standing speed 0.
        EXPECT_EQ(ch->animId, 2);
        EXPECT_EQ(state->animNumber[0], 2);
        EXPECT_EQ(state->speed[0], 0.0f);
    });
}

// A target slot past the table: a chaser stands, a walker walks on.
TEST_F(BehaviourFixture, ATargetSlotPastTheTableStopsOnlyTheTargetModes) {
    setRoute(0, 0, 0, 0, kSquare);
    Character* ch = walker(5, 0);
    ch->targetSlot = 200;
    ch->moveMode = MOVE_CHASE;
    ch->speed = 5.0f;
    character_updateBehaviour(ch);
    EXPECT_EQ(ch->speed, 0.0f);
    ch->moveMode = MOVE_PATH;
    ch->posX = 1000.0f, ch->posZ = -500.0f;
    character_updateBehaviour(ch);
    EXPECT_EQ(ch->speed, 1.0f);
    EXPECT_EQ((u16)ch->scriptHeading, headingOf(0.0f, 500.0f));
}

// The attack trigger of a chaser: the target 100 units along +x (the
// direction of heading 0), the chaser's headingTarget turned by `offset`
// byte angles. ((cone / 2 + offset) & 0xFF) < cone accepts offsets -cone/2
// to cone/2 - 1.
TEST_F(BehaviourFixture, TheAttackTriggerFiresInsideTheViewConeOnly) {
    struct Row {
        s32 cone, offset, range;
        bool fires;
        const char* what;
    } rows[] = {
        {64, 0, 255, true, "straight ahead"},
        {64, -32, 255, true, "the cone's left edge"},
        {64, 31, 255, true, "the cone's right edge"},
        {64, 32, 255, false, "just past the right edge"},
        {64, -33, 255, false, "just past the left edge"},
        {64, 128, 255, false, "behind"},
        {0, 0, 255, false, "no cone never fires"},
        {255, 127, 255, true, "a full cone takes all but one angle"},
        {64, 0, 12, false, "chase range 96 is short of 100"},
        {64, 0, 13, true, "chase range 104 reaches 100"},
    };
    setRoute(0, 0, 0, 0, kSquare);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Character* target = &characters[1];
        target->classId = 2;
        target->posX = 100.0f, target->posZ = 0.0f;
        Character* ch = walker(5, 0);
        ch->posX = ch->posZ = 0.0f;
        ch->moveMode = MOVE_CHASE;
        ch->targetSlot = 1;
        ch->scriptOnAttack = 7;
        ch->chaseRange = (u8)r.range;
        ch->viewCone = (u8)r.cone;
        ch->headingTarget = (s16)(headingOf(100.0f, 0.0f) + r.offset * 256);
        ch->script = &scriptBytes[0];
        character_updateBehaviour(ch);
        EXPECT_EQ(ch->script == &scriptBytes[7], r.fires);
    }
}

// Player 1 (slot 0) seen by a walker at the origin: sight range 100 (800
// units), sight width w = 64 byte angles (the kind's), the player along +x
// and the walker's heading turned t byte angles away from it:
// ((coneOffset - t + w / 2) & 0xFF) < w accepts t - coneOffset in -31..32.
TEST_F(BehaviourFixture, PlayerSightTakesTheConeAndTheDistance) {
    struct Row {
        s32 turned, coneOffset;
        float distance;
        bool alert;
        bool sees;
        const char* what;
    } rows[] = {
        {0, 0, 700.0f, false, true, "ahead, in range"},
        {0, 0, 799.0f, false, true, "just in range"},
        {0, 0, 801.0f, false, false, "just out of range"},
        {32, 0, 700.0f, false, true, "turned 32: at the cone's edge"},
        {-31, 0, 700.0f, false, true, "turned -31: at the other edge"},
        {33, 0, 700.0f, false, false, "turned 33: outside"},
        {-32, 0, 700.0f, false, false, "turned -32: outside"},
        {40, 20, 700.0f, false, true, "the cone offset brings it back"},
        {90, 0, 700.0f, true, true, "the alert variant is three times as wide"},
        {100, 0, 700.0f, true, false, "outside even the alert cone"},
    };
    setRoute(0, 0, 0, 0, kSquare);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Character* player = &characters[0];
        player->classId = 1;
        player->posX = r.distance, player->posZ = 0.0f;
        Character* ch = walker(5, 0);
        ch->posX = ch->posZ = 0.0f;
        ch->headPoint[0] = ch->headPoint[2] = 0;
        ch->sightRange = 100;
        ch->scriptOnSightPlayer = 9;
        ch->scriptOnSightAlert = r.alert ? 11 : 0;
        ch->sightConeOffset = (s8)r.coneOffset;
        ch->heading = (s16)(headingOf(1.0f, 0.0f) - r.turned * 256);
        ch->script = &scriptBytes[0];
        ch->targetSlot = 3;
        character_updateBehaviour(ch);
        u8* expect = r.alert ? &scriptBytes[11] : &scriptBytes[9];
        EXPECT_EQ(ch->script == expect, r.sees);
        if (r.sees) {
            EXPECT_EQ(ch->targetSlot, 0);
            EXPECT_EQ(ch->rememberedTarget, 0x80);
        }
    }
}

TEST_F(BehaviourFixture, ChasingAPlayerCloseByWarnsItsBrainEveryUpdate) {
    setRoute(0, 0, 0, 0, kSquare);
    CharacterBrain brain = {};
    Character* player = &characters[0];
    player->classId = 1;
    player->brain = &brain;
    player->posX = 300.0f;
    Character* ch = walker(5, 0);
    ch->moveMode = MOVE_CHASE;
    ch->targetSlot = 0;
    ch->scriptOnAttack = 7;
    for (s32 i = 0; i < 3; i++) {
        brain.chasedWarning = 0;
        ch->speed = 20.0f;
        character_updateBehaviour(ch);
        EXPECT_EQ(brain.chasedWarning, 10);
    }
    player->posX = 400.0f;  // beyond 370
    brain.chasedWarning = 0;
    ch->speed = 20.0f;
    character_updateBehaviour(ch);
    EXPECT_EQ(brain.chasedWarning, 0);
}

TEST_F(BehaviourFixture, ATurnPastThePresetStartsItsTurnAnimation) {
    setRoute(0, 0, 0, 0, kSquare);
    Character* ch = walker(5, 0);
    ch->turnPreset = 1;  // row 0: 16, medium above 48 (animations 2/3), small 4/5
    ch->turnRates[0] = 0x20;  // a step of 0x2000 a frame
    ch->posX = 1000.0f, ch->posZ = 500.0f;  // the goal lies 500 along -z: heading 0x4000, 64 byte angles away
    ch->heading = ch->headingTarget = ch->scriptHeading = 0;
    scriptBytes[5] = 0;
    ch->script = &scriptBytes[10];
    character_updateBehaviour(ch);
    EXPECT_EQ(ch->moveMode, MOVE_TURN_ANIMATION);
    EXPECT_EQ(ch->moveAnim, 3);  // a medium turn (above 48) to the positive side
    EXPECT_EQ(ch->script, &scriptBytes[5]);  // the instruction runs again after the turn
    EXPECT_EQ(ch->scriptWait, 20000);
    EXPECT_EQ(ch->headingTarget, 0);
    EXPECT_EQ(ch->flagsA & 0xE, 8u);
}

}  // namespace
