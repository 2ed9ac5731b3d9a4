// The siege controller: its stages come faster in proportion to the number
// of attackers, only attackers count, a finish touches only its two
// structures, and the smoke comes at its rate per attacker.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "game/Effects/Light/light.h"
#include "game/particles/particle.h"
#include "game/player/view_shake.h"
#include "support/effect_harness.h"

namespace {

enum : s32 { SMOKE_SPRITE = 108 };  // the sprite of the smoke particle kind

s32 countOf(const std::vector<std::string>& lines, const std::string& line) {
    return (s32)std::count(lines.begin(), lines.end(), line);
}

// The view shakes of player 0.
s32 shakesOfPlayer0() {
    s32 n = 0;
    for (ObjectHeader* o : fx_objects(VIEW_SHAKE_KIND)) n += ((ViewShake*)o)->head.player == 0;
    return n;
}

// The particles that show `sprite`.
s32 particlesOfSprite(s32 sprite) {
    s32 n = 0;
    for (s32 kind : {PARTICLE_KIND, PARTICLE_KIND_TYPE1, PARTICLE_KIND_TYPE2})
        for (ObjectHeader* o : fx_objects(kind)) n += ((Particle*)o)->t.sprite == sprite;
    return n;
}

s32 objectCount() {
    s32 n = 0;
    for (s32 kind = 0; kind < OBJECT_KIND_COUNT; kind++) n += (s32)fx_objects(kind).size();
    return n;
}

class Siege : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        fx_rumblePaks();
        fx_playerRecords();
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
        // Each stage shakes player 0's view, rumbles its pad and sounds at
        // the stage's prop (at the listener).
        EXPECT_EQ(shakesOfPlayer0(), 2);
        EXPECT_EQ(countOf(fx_rumbles(), "rumble flags 1 timer 25 level 8 players 1 hook -1"), 2);
        EXPECT_EQ(countOf(fx_soundsStarted(), "sound 691 vol 23999 pan 64 cents 0 fx 0"), 2);
    }
}

TEST_F(Siege, WithoutAttackersOrForAnotherRecordNothingMoves) {
    character(0, SIEGE_ATTACKER_KIND, 490, 0);
    TimedTask* t = start(0);
    const s32 objects = objectCount();
    for (s32 frame = 0; frame < 500; frame++) siege_step(&records[0]);
    attackers(2);
    for (s32 frame = 0; frame < 500; frame++) siege_step(&records[1]);
    EXPECT_EQ(data(t)->stage, 0);
    EXPECT_EQ(data(t)->smoke, 0.0f);
    EXPECT_EQ(objectCount(), objects);  // no shake, rumble, spark or smoke
    EXPECT_TRUE(fx_soundsStarted().empty());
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
    EXPECT_NEAR(particlesOfSprite(SMOKE_SPRITE), 79, 1);
    EXPECT_GT(data(t)->smoke, 0.0f);
    EXPECT_LE(data(t)->smoke, 1.0f);
    // Fire grows by 0.0325 per attacker and unit: 6 flashes; each spends one unit.
    EXPECT_NEAR((s32)fx_objects(LIGHT_KIND).size(), 6, 1);  // one light per flash
}

}  // namespace
