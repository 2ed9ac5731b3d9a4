// The shock death: the character dies with death kind 5 and the shock's
// sparks start on it, a joint-pair emitter from its root joint upward.
#include <cstring>

#include <gtest/gtest.h>

#include "effect_fakes.h"
#include "game/Effects/Blood/emitter.h"
#include "game/Effects/CharShock/charshock.h"
#include "game/Effects/joint_pair.h"
#include "game/characters/character.h"
#include "game/flow/lifecycle.h"
#include "support/effect_harness.h"

namespace {

struct CharShock : ::testing::Test {
    CharacterBrain brain{};
    s8 savedPlayers = 0;
    void SetUp() override {
        fx_resetWorld();
        savedPlayers = playerCount;
        playerCount = 1;
        game_currentMap = 1;
    }
    void TearDown() override {
        playerCount = savedPlayers;
        game_currentMap = 0;
        characters[0].brain = nullptr;
    }
    static JointPairEmitter* onlyEmitter() {
        ObjectHeader* o = object_lists.heads[0][EMITTER_KIND_JOINT_PAIR];
        if (o == nullptr || o->next != nullptr) return nullptr;
        return (JointPairEmitter*)o;
    }
};

}  // namespace

TEST_F(CharShock, ThePlayerDiesOfKindFiveWithSparksFromItsRootJoint) {
    Character* ch = fx_fakeCharacter(0, 9, 2);
    memset(&brain, 0, sizeof brain);
    ch->brain = &brain;
    ch->kind = 255;  // no animation to play
    ch->health = 6;
    charShock_killCharacter(ch);
    EXPECT_EQ(brain.deathKind, 5);
    EXPECT_EQ(ch->health, 0);
    JointPairEmitter* e = onlyEmitter();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->p.character, ch);
    EXPECT_EQ(e->p.followedId, 9);
    EXPECT_EQ(e->p.joint, 0);
    EXPECT_FLOAT_EQ(e->p.pointB.y, 30.0f);  // upward: the flag is clear
    EXPECT_EQ(e->p.restartHook, 6);
    EXPECT_EQ(e->p.spawnHook, 7);
}

// A character that cannot die (no behaviour record) still gets the sparks.
TEST_F(CharShock, ACharacterWithoutABehaviourRecordOnlySparks) {
    Character* ch = fx_fakeCharacter(0, 4, 2);
    ch->health = 6;
    charShock_killCharacter(ch);
    EXPECT_EQ(ch->health, 6);
    ASSERT_NE(onlyEmitter(), nullptr);
    EXPECT_EQ(onlyEmitter()->p.character, ch);
}
