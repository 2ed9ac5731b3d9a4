// The siege controller: its stages come faster in proportion to the number
// of attackers, only attackers count, a finish touches only its two
// structures, and the smoke comes at its rate per attacker.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/Effects/Siege/siege.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/prop.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/levels/placement.h"
#include "game/levels/prop_fields.h"
#include "support/effect_harness.h"

namespace {

s32 countCalls(const char* prefix) {
    s32 n = 0;
    for (const std::string& c : fx_calls) n += c.rfind(prefix, 0) == 0;
    return n;
}

class Siege : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        memset(characters, 0, sizeof characters);
        memset(props, 0, sizeof props);
        memset(records, 0, sizeof records);
        game_frameTime = 1.0f;
    }
    // A character of the given kind, animation and target slot.
    void character(s32 slot, u8 kind, s16 animation, u8 target) {
        Character* ch = fx_fakeCharacter(slot, (u8)(slot + 1), 1);
        ch->kind = kind;
        ch->animId = animation;
        ch->targetSlot = target;
    }
    void attackers(s32 n) {
        for (s32 i = 0; i < n; i++) character(i, SIEGE_ATTACKER_KIND, SIEGE_ATTACK_ANIMATION, 0);
    }
    TimedTask* start(u8 structure) {
        Prop* stageProps[SIEGE_STAGES];
        for (s32 i = 0; i < SIEGE_STAGES; i++) stageProps[i] = &props[structure][i];
        return siege_start(&records[structure], structure, stageProps, 100.0f, -50.0f, 400.0f);
    }
    static SiegeTask* data(TimedTask* t) { return (SiegeTask*)t->data; }
    // The stage props shown, as a string of 0 (shown) and 1 (hidden).
    std::string shown(u8 structure) {
        std::string s;
        for (Prop& p : props[structure]) s += (char)('0' + prop_removed(&p));
        return s;
    }

    Prop props[SIEGE_STRUCTURES][SIEGE_STAGES];
    Placement records[SIEGE_STRUCTURES];
};

// With every random draw 0 the first stage lasts 300 ticks and the next 70;
// at 2 ticks a frame n attackers take 2n off the timer each frame, so a stage
// ends on the first frame f with 300 - 2n f < 0 (then 70 - 2n f' < 0).
TEST_F(Siege, StagesComeFasterInProportionToTheAttackers) {
    struct Row {
        s32 attackers, firstStageFrame, secondStageFrame;
    };
    const Row rows[] = {
        {1, 151, 151 + 36},  // 300 / 2 = 150, 70 / 2 = 35
        {3, 51, 51 + 12},    // 300 / 6 = 50, 70 / 6 = 11.7
        {6, 26, 26 + 6},     // 300 / 12 = 25, 70 / 12 = 5.8
    };
    for (const Row& r : rows) {
        SetUp();
        attackers(r.attackers);
        // Not attackers: another kind, another animation, busy with a target.
        character(10, 151, SIEGE_ATTACK_ANIMATION, 0);
        character(11, SIEGE_ATTACKER_KIND, 490, 0);
        character(12, SIEGE_ATTACKER_KIND, SIEGE_ATTACK_ANIMATION, 3);
        EXPECT_EQ(siege_countAttackers(), r.attackers);
        TimedTask* t = start(2);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->taskKind, SIEGE_TASK_KIND);
        EXPECT_EQ(shown(2), "01111111");
        s32 first = 0, second = 0;
        for (s32 frame = 1; frame <= 400 && second == 0; frame++) {
            siege_step(&records[2]);
            if (data(t)->stage == 1 && first == 0) first = frame;
            if (data(t)->stage == 2) second = frame;
        }
        EXPECT_EQ(first, r.firstStageFrame) << r.attackers << " attackers";
        EXPECT_EQ(second, r.secondStageFrame) << r.attackers << " attackers";
        EXPECT_EQ(shown(2), "11011111");
        EXPECT_EQ(countCalls("view shake 7 player 0"), 2);
        EXPECT_EQ(countCalls("rumble timer 25 level 8 mask 1"), 2);
        EXPECT_EQ(countCalls("play 691 at 0 0 0 volume 24000 near 500 far 1000"), 2);
    }
}

TEST_F(Siege, WithoutAttackersOrForAnotherRecordNothingMoves) {
    character(0, SIEGE_ATTACKER_KIND, 490, 0);
    TimedTask* t = start(0);
    for (s32 frame = 0; frame < 500; frame++) siege_step(&records[0]);
    attackers(2);
    for (s32 frame = 0; frame < 500; frame++) siege_step(&records[1]);
    EXPECT_EQ(data(t)->stage, 0);
    EXPECT_EQ(data(t)->smoke, 0.0f);
    EXPECT_TRUE(fx_calls.empty()) << fx_calls.front();
}

// Operation n finishes structures n and n + 4 and no other.
TEST_F(Siege, AFinishTouchesOnlyItsTwoStructures) {
    TimedTask* tasks[SIEGE_STRUCTURES];
    for (u8 s = 0; s < SIEGE_STRUCTURES; s++) tasks[s] = start(s);
    EXPECT_EQ(data(tasks[5])->mirrored, 1);
    EXPECT_EQ(data(tasks[3])->mirrored, 0);
    siege_finish(1);
    for (u8 s = 0; s < SIEGE_STRUCTURES; s++) {
        const bool finished = s == 1 || s == 5;
        EXPECT_EQ(data(tasks[s])->stage, finished ? SIEGE_LAST_STAGE : 0) << "structure " << (int)s;
        EXPECT_EQ(shown(s), finished ? "11111110" : "01111111") << "structure " << (int)s;
    }
    siege_finish(SIEGE_FINISH_OPERATIONS);  // no such operation
    EXPECT_EQ(data(tasks[0])->stage, 0);
}

// At the middle of its range the smoke grows by 0.336 + 0.126 / 2 = 0.399
// per attacker and unit of frame time: two attackers over 100 frames make
// 79 puffs (79.8 grown, whole units spent).
TEST_F(Siege, SmokeComesAtItsRatePerAttacker) {
    fx_random_floats(std::vector<float>(200000, 0.5f));
    attackers(2);
    TimedTask* t = start(4);
    for (s32 frame = 0; frame < 100; frame++) siege_step(&records[4]);
    EXPECT_NEAR(countCalls("smoke kind 8"), 79, 1);
    EXPECT_GT(data(t)->smoke, 0.0f);
    EXPECT_LE(data(t)->smoke, 1.0f);
    // Fire grows by 0.0325 per attacker and unit: 6 flashes; each spends one unit.
    EXPECT_NEAR(countCalls("spark flash"), 6, 1);
}

}  // namespace
