// The character sparks task: its timer by duration, the white tint and the
// spark and launch rates with their draws, its end when the character goes
// or changes, the reference swap, and the one user of effect asset 6 it
// holds for its life.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "game/Effects/CharSparks/charsparks.h"
#include "game/Effects/EffectAsset/fxasset.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/lifecycle.h"
#include "levelfx_fakes.h"
#include "support/effect_harness.h"

namespace {

enum : s32 { SLOT = 4 };
enum : u8 { ID = 33 };

TimedTask* onlyTask() {
    for (s32 list = 0; list < 2; list++)
        for (ObjectHeader* o = object_lists.heads[list][TASK_OBJECT_KIND]; o != nullptr; o = o->next)
            if (o->kind == TASK_OBJECT_KIND && ((TimedTask*)o)->taskKind == CHARSPARKS_TASK_KIND) return (TimedTask*)o;
    return nullptr;
}

class CharSparks : public ::testing::Test {
protected:
    Character* ch = nullptr;
    void SetUp() override {
        fx_resetWorld();
        memset(&fxasset_slots, 0, sizeof fxasset_slots);
        game_frameTime = 1.0f;
        ch = fx_fakeCharacter(SLOT, ID, 1);
    }
    // Runs the test on the cartridge of this program (a fresh heap there):
    // the sparks hold effect asset 6, loaded from it.
    void run(std::function<void()> body) {
        levelfx_onCart([&] {
            SetUp();
            body();
        });
    }
    void TearDown() override {
        memset(ch, 0, sizeof *ch);
        memset(&fxasset_slots, 0, sizeof fxasset_slots);
    }
};

TEST_F(CharSparks, ItsTimerCountsUnlessEndlessAndItHoldsOneUserOfAsset6) {
  run([&] {
    EXPECT_EQ(charsparks_start(nullptr, 40, 255, 1), nullptr);
    EXPECT_EQ(fxasset_slots.useCount[CHARSPARKS_ASSET], 0);
    const struct {
        s32 duration, timer;
        u8 timed;
    } cases[] = {{40, 40, 1}, {CHARSPARKS_ENDLESS, 300, 0}};
    for (const auto& c : cases) {
        TimedTask* t = charsparks_start(ch, c.duration, 7, 1);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->timer, c.timer) << c.duration;
        EXPECT_EQ(t->flags & 1, c.timed) << c.duration;
        EXPECT_EQ(t->ownerTag, 7);
        const SparksTaskData* d = (const SparksTaskData*)t->data;
        EXPECT_EQ(d->character, ch);
        EXPECT_EQ(d->id, ID);
        EXPECT_EQ(fxasset_slots.useCount[CHARSPARKS_ASSET], 1);
        object_kill((ObjectHeader*)t);
        EXPECT_EQ(fxasset_slots.useCount[CHARSPARKS_ASSET], 0) << c.duration;
    }
  });
}

// Each frame the character is tinted white; the sparks accumulate 0.256 +
// 0.296 f and the launches 0.209 + 0.184 f a frame, one piece per whole unit
// above 1.
TEST_F(CharSparks, TheCharacterShinesWhiteAndTheSparksComeByTheirRates) {
  run([&] {
    TimedTask* t = charsparks_start(ch, CHARSPARKS_ENDLESS, 255, 1);
    ASSERT_NE(t, nullptr);
    const SparksTaskData* d = (const SparksTaskData*)t->data;
    fx_random_reset();
    fx_random_floats({1.0f, 1.0f});  // 0.552 and 0.393
    charsparks_update(t);
    EXPECT_EQ(fx_random_order(), "ff");
    EXPECT_EQ(ch->tintColour, 0x1EFFFFFFu);
    EXPECT_EQ(ch->tintSpeed, 10);
    EXPECT_FLOAT_EQ(d->sparkAccumulator, 0.552f);
    EXPECT_FLOAT_EQ(d->launchAccumulator, 0.393f);
    // A second frame passes 1 for the sparks (1.104): one arc, its draws
    // in order (the colour's alpha, yaw, pitch, life, width); the launches
    // stay below (0.786).
    fx_random_reset();
    fx_random_floats({1.0f, 0.0f, 1.0f});
    charsparks_update(t);
    EXPECT_EQ(fx_random_order(), "frrrrff");
    EXPECT_NEAR(d->sparkAccumulator, 0.104f, 1e-5f);
    EXPECT_FLOAT_EQ(d->launchAccumulator, 0.786f);
    object_kill((ObjectHeader*)t);
  });
}

TEST_F(CharSparks, ItEndsWhenItsCharacterGoesAndFollowsASwap) {
  run([&] {
    TimedTask* t = charsparks_start(ch, CHARSPARKS_ENDLESS, 255, 1);
    ASSERT_NE(t, nullptr);
    ch->id = ID + 1;  // another character in the slot
    charsparks_update(t);
    EXPECT_EQ(t->timer, -1);
    object_kill((ObjectHeader*)t);

    Character* other = fx_fakeCharacter(SLOT + 1, ID + 2, 1);
    ch->id = ID;
    t = charsparks_start(ch, CHARSPARKS_ENDLESS, 255, 1);
    ASSERT_NE(t, nullptr);
    ObjectSwapData swap = {ch, other, ID, (u32)(ID + 2)};
    task_broadcast(&swap, 45);
    const SparksTaskData* d = (const SparksTaskData*)t->data;
    EXPECT_EQ(d->character, other);
    EXPECT_EQ(d->id, ID + 2);
    ObjectAboutData gone = {ch, ID};  // neither its record nor its id now
    task_broadcast(&gone, 0);
    EXPECT_EQ(onlyTask(), t);
    ObjectAboutData byId = {nullptr, (u32)(ID + 2)};
    task_broadcast(&byId, 0);
    EXPECT_EQ(onlyTask(), nullptr);
    EXPECT_EQ(fxasset_slots.useCount[CHARSPARKS_ASSET], 0);
    memset(other, 0, sizeof *other);
  });
}

}  // namespace
