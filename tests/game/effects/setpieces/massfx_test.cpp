// The rain: its phases (filling to 300, full, emptying back to idle), the
// sound that follows the count, and the table of streaks when a shower that
// empties is resumed.
#include <gtest/gtest.h>

#include <set>

#include "game/Effects/MassFx/massfx.h"
#include "game/core/object.h"
#include "game/player/player_record.h"
#include "game/sound/sound_effects.h"
#include "setpieces_fakes.h"
#include "support/effect_harness.h"

namespace {

class MassFx : public ::testing::Test {
protected:
    void SetUp() override {
        fx_resetWorld();
        spfakes_reset();
        Player* p = player_get(0);
        p->target[0] = p->target[1] = p->target[2] = 0.0f;
        p->viewAngles[0] = p->viewAngles[1] = p->viewAngles[2] = 0.0f;
        massfx_reset();
    }
    void TearDown() override { massfx_clear(2); }

    MassStreak* streak(s32 slot) { return (MassStreak*)massfx.table[slot]; }

    // Moves the streak out of the cube so that its next drift wraps it.
    void pushOut(s32 slot) {
        streak(slot)->position[1] = (s16)(massfx.centre[1] - 2 * MASSFX_HALF_CUBE + 10);
        massfx_driftStreak(&streak(slot)->header);
    }

    // Every live entry names its own slot, no object sits in two entries,
    // and the count is the number of live entries.
    void expectTableSound() {
        std::set<ObjectHeader*> seen;
        s32 live = 0;
        for (s32 n = 0; n < MASSFX_STREAKS; n++) {
            if (massfx.table[n] == nullptr) continue;
            live++;
            EXPECT_TRUE(seen.insert(massfx.table[n]).second) << "slot " << n << " repeats a streak";
            EXPECT_EQ(streak(n)->slot, n);
            EXPECT_EQ(streak(n)->header.kind, 14) << "slot " << n << " holds a dead streak";
        }
        EXPECT_EQ(live, massfx.count);
    }

    void fillUp() {
        massfx_clear(MASSFX_REQ_START_NOW);
        for (s32 frame = 0; frame < 80 && massfx.phase != MASSFX_FULL; frame++) massfx_update(0);
    }
};

TEST_F(MassFx, FillsFourAFrameToFullThenEmptiesToIdle) {
    massfx_clear(MASSFX_REQ_START_NOW);
    massfx_update(0);  // idle -> filling: table and sound
    EXPECT_EQ(massfx.phase, MASSFX_FILLING);
    ASSERT_NE(massfx.table, nullptr);
    EXPECT_EQ(fx_soundsStarted(), std::vector<std::string>{"sound 111 vol 200 pan 64 cents 0 fx 128"});
    const s32 sound = fx_soundHandle(111);
    ASSERT_NE(sound, 0);
    EXPECT_EQ(massfx.count, 0);
    massfx_update(0);
    EXPECT_EQ(massfx.count, 4);
    // New streaks start hidden, inside the cube at the player's point.
    EXPECT_TRUE(streak(0)->massFlags & MASSFX_STREAK_HIDDEN);
    EXPECT_EQ(streak(0)->vertices[3][15], 80);
    massfx_driftStreak(&streak(0)->header);
    EXPECT_EQ(streak(0)->vertices[3][15], 0) << "hidden until its first wrap";

    for (s32 frame = 0; frame < 74; frame++) massfx_update(0);
    EXPECT_EQ(massfx.count, MASSFX_STREAKS);
    // The volume rose with the count, at most 16329 while below 300.
    EXPECT_EQ(fx_soundParam(sound, SOUND_PARAM_VOLUME), 296 * 16384 / 300);
    massfx_update(0);
    EXPECT_EQ(massfx.phase, MASSFX_FULL);
    expectTableSound();

    massfx_clear(MASSFX_REQ_NONE);
    massfx_update(0);
    EXPECT_EQ(massfx.phase, MASSFX_EMPTYING);
    EXPECT_EQ(massfx.timer, MASSFX_STREAKS);
    // Streaks leave only when they wrap; four are marked a frame.
    for (s32 frame = 0; frame < 80 && massfx.count > 0; frame++) {
        massfx_update(0);
        for (s32 n = 0; n < MASSFX_STREAKS; n++)
            if (massfx.table[n] != nullptr && (streak(n)->massFlags & MASSFX_STREAK_LEAVES)) pushOut(n);
    }
    EXPECT_EQ(massfx.count, 0);
    massfx_update(0);
    EXPECT_EQ(massfx.phase, MASSFX_IDLE);
    EXPECT_EQ(massfx.table, nullptr);
    EXPECT_TRUE(fx_soundsPlaying().empty());  // its sound stopped
    EXPECT_EQ(fx_soundsStarted().size(), 1u);
}

// Resuming an emptying shower fills it again while marked streaks are still
// on their way out: the new streaks take free entries only.
TEST_F(MassFx, ResumeWhileEmptyingSharesNoSlot) {
    fillUp();
    ASSERT_EQ(massfx.count, MASSFX_STREAKS);
    massfx_clear(MASSFX_REQ_NONE);
    massfx_update(0);  // full -> emptying
    massfx_update(0);  // marks 299, 298, 297, 296
    for (s32 n = 296; n < 300; n++) EXPECT_TRUE(streak(n)->massFlags & MASSFX_STREAK_LEAVES) << n;
    ObjectHeader* staying = massfx.table[298];
    pushOut(299);
    pushOut(297);
    EXPECT_EQ(massfx.count, 298);
    EXPECT_EQ(massfx.table[299], nullptr);

    massfx_clear(MASSFX_REQ_RESUME);
    EXPECT_EQ(massfx.phase, MASSFX_FILLING);
    massfx_update(0);  // two new streaks in 297 and 299; 298 keeps its own
    EXPECT_EQ(massfx.table[298], staying);
    EXPECT_EQ(massfx.count, MASSFX_STREAKS);
    expectTableSound();

    // The marked streaks still leave, each freeing its own entry only.
    pushOut(298);
    pushOut(296);
    EXPECT_EQ(massfx.count, 298);
    expectTableSound();
}

TEST_F(MassFx, StreakOfAClearedShowerEndsItself) {
    fillUp();
    ObjectHeader* s = massfx.table[5];
    massfx_clear(2);
    EXPECT_EQ(massfx.table, nullptr);
    EXPECT_EQ(massfx.count, 0);
    EXPECT_EQ(s->kind, 1) << "cleared with the table";
    EXPECT_EQ(fx_soundsStarted().size(), 1u);
    EXPECT_TRUE(fx_soundsPlaying().empty());  // its sound stopped

    // A streak that outlived its table (it is in no entry) ends on its drift.
    MassStreak* orphan = (MassStreak*)object_create(14, 0, sizeof(MassStreak), 1, 255, 1);
    ASSERT_NE(orphan, nullptr);
    orphan->slot = 5;
    massfx_driftStreak(&orphan->header);
    EXPECT_EQ(orphan->header.kind, 1);
}

TEST_F(MassFx, IdleTimerAndRequests) {
    // A resume request on an idle shower starts it once the timer has run
    // 600 ticks; the cutscene track's running flag holds the timer.
    massfx.timer = 0;
    massfx_clear(7);  // any other request starts as a resume does
    for (s32 frame = 0; frame < 299; frame++) massfx_update(0);
    EXPECT_EQ(massfx.phase, MASSFX_IDLE);
    EXPECT_EQ(massfx.timer, 598);
    massfx_update(0);
    massfx_update(0);
    EXPECT_EQ(massfx.phase, MASSFX_FILLING);

    // The level hook never lets the idle timer run.
    massfx_clear(2);
    massfx_clear(7);
    for (s32 frame = 0; frame < 400; frame++) massfx_levelHook(0);
    EXPECT_EQ(massfx.phase, MASSFX_IDLE);
}

}  // namespace
