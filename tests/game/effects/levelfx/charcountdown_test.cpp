// The character countdown task: counts only while its character plays as a
// player, ends when the character goes or changes, and is stopped by the
// status's end.
#include <gtest/gtest.h>

#include <cstring>

#include "game/Effects/CharCountdown/charcountdown.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "support/effect_harness.h"

namespace {

// Starts the countdown task on a fake character, finds it by walking the object lists, and steps
// it by hand with direct update calls. The task remembers both the character and its id, so the
// tests change the player pointer, the id or the character passed to stop, and watch the
// countdown, timer and kind.
enum : s32 { SLOT = 4 };
enum : u8 { ID = 31 };

// Returns the first match, list 0 before list 1, or null when no countdown task is linked.
TimedTask* onlyTask() {
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
            if (((TimedTask*)o)->taskKind == CHARCOUNTDOWN_TASK_KIND) return (TimedTask*)o;
    return nullptr;
}

class CharCountdown : public ::testing::Test {
protected:
    Character* ch = nullptr;
    void SetUp() override {
        fx_resetWorld();
        ch = fx_fakeCharacter(SLOT, ID, 1);
    }
    // Clears the fake record so that no later test sees this character.
    void TearDown() override { memset(ch, 0, sizeof *ch); }
};

TEST_F(CharCountdown, CountsWhileAPlayerAndEndsWithItsCharacter) {
    charcountdown_start(ch);
    TimedTask* t = onlyTask();
    ASSERT_NE(t, nullptr);
    const CountdownTaskData* d = (const CountdownTaskData*)t->data;
    EXPECT_EQ(d->character, ch);
    EXPECT_EQ(d->id, ID);
    EXPECT_EQ(t->list, 1);
    EXPECT_EQ(t->flags & TASK_FLAG_COUNTDOWN, 0);
    charcountdown_update(t);
    EXPECT_EQ(d->countdown, 0);
    ch->player = (u8*)ch;   // any player record
    charcountdown_update(t);
    charcountdown_update(t);
    // Two counted updates of 2 ticks each; the earlier one without a player added nothing.
    EXPECT_EQ(d->countdown, -4);
    EXPECT_GE(t->timer, 0);
    ch->id = ID + 1;   // another character in the slot
    charcountdown_update(t);
    EXPECT_EQ(t->timer, -1);
}

TEST_F(CharCountdown, TheStatusEndStopsTheTaskOfItsCharacterOnly) {
    Character* other = fx_fakeCharacter(SLOT + 1, ID + 1, 1);
    charcountdown_start(ch);
    TimedTask* t = onlyTask();
    ASSERT_NE(t, nullptr);
    charcountdown_stop(other);
    EXPECT_EQ(t->kind, TASK_OBJECT_KIND);
    charcountdown_stop(ch);
    EXPECT_EQ(t->kind, OBJECT_KIND_KILLED);
    // TearDown clears only ch, so the second character is cleared here.
    memset(other, 0, sizeof *other);
}

}  // namespace
