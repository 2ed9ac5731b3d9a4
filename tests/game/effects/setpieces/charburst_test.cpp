// The character aura: hidden and shown by messages, its end with the
// Character, and its sprite let go before the sprite's own life ends.
#include <gtest/gtest.h>

#include "game/Effects/CharBurst/charburst.h"
#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/core/timed_task.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/particles/particle.h"
#include "game/Effects/ParticleSystem/psys.h"
#include "game/Effects/Light/light.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

namespace {

// Puts one Character in a cleared world with joint 3 at (10, 20, 30), the point that the aura's
// sprite is measured from. Tests call the message handler and the update directly, so nothing else
// moves between checks.
class CharBurst : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        game_frameTime = 1.0f;
        game_currentMap = 10;
        ch = fx_fakeCharacter(5, 33, 4);
        fx_setJointTranslation(ch, 3, 10.0f, 20.0f, 30.0f);
    }
    TimedTask* aura() { return (TimedTask*)object_lists.heads[1][TASK_OBJECT_KIND]; }
    Character* ch = nullptr;
};

TEST_F(CharBurst, HiddenShownAndEndedWithItsCharacter) {
    // A duration of -1 leaves the countdown flag clear; the 1000 of the other test sets it.
    fx_spawnCharacterBurst(ch, -1, 255, 1);
    TimedTask* t = aura();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->timer, 300);
    EXPECT_EQ(t->flags & TASK_FLAG_COUNTDOWN, 0) << "untimed as character effect 48";
    AuraTaskData* d = (AuraTaskData*)t->data;
    ASSERT_NE(d->particle, nullptr);

    charburst_onMessage(t, nullptr, CHARBURST_MSG_HIDE);
    charburst_update(t);
    EXPECT_EQ(d->particle->t.preDrawHook, 3);
    // No hum, flash or spark while hidden: the aura's sprite alone.
    EXPECT_TRUE(fx_soundRequests().empty());
    EXPECT_EQ(sp_particles().size(), 1u);
    EXPECT_TRUE(fx_objects(PSYS_KIND).empty());
    EXPECT_TRUE(fx_objects(LIGHT_KIND).empty());
    // Hidden updates must not save up flashes that would go off on showing.
    EXPECT_EQ(d->flashAccumulator, 0.0f);

    charburst_onMessage(t, nullptr, CHARBURST_MSG_SHOW);
    fx_random_floats({1.0f, 1.0f});
    charburst_update(t);
    EXPECT_EQ(d->particle->t.preDrawHook, -1);
    ASSERT_EQ(fx_soundRequests().size(), 1u);
    // Prefix and volume are matched apart, as the position in between is not checked.
    EXPECT_EQ(fx_soundRequests()[0].rfind("request 150 at ", 0), 0u) << fx_soundRequests()[0];
    EXPECT_NE(fx_soundRequests()[0].find(" vol 14000 "), std::string::npos) << fx_soundRequests()[0];
    // At rest the aura stands at (0, 13, 0) on joint 3.
    EXPECT_FLOAT_EQ(d->particle->t.position.y, 20.0f + 12.999999f);
    EXPECT_TRUE(fx_objects(PSYS_KIND).empty());  // 0.246: no spark flash yet
    EXPECT_TRUE(fx_objects(LIGHT_KIND).empty());

    // A classId of 0 marks the Character as gone; the next update ends even this untimed aura by
    // setting its timer to -1.
    ch->classId = 0;
    charburst_update(t);
    EXPECT_EQ(t->timer, -1);
}

TEST_F(CharBurst, LetsGoOfItsSpriteBeforeTheSpriteEnds) {
    fx_spawnCharacterBurst(ch, 1000, 255, 1);
    TimedTask* t = aura();
    AuraTaskData* d = (AuraTaskData*)t->data;
    EXPECT_NE(t->flags & TASK_FLAG_COUNTDOWN, 0);
    s32 ticks = 0;
    // The sprite's own update is not called here, so the release has to come from the aura's
    // update; the limit of 400 stops the loop if it does not.
    while (d->particle != nullptr && ticks < 400) {
        charburst_update(t);
        ticks += (s32)game_frameTicks;
    }
    EXPECT_LT(ticks, 300) << "the sprite lives 300 ticks";
    // With the bound above, the release must fall within the last four ticks of the sprite's 300.
    EXPECT_GE(ticks, 296);
    charburst_update(t);  // goes on without it
    EXPECT_EQ(d->particle, nullptr);
}

}  // namespace
