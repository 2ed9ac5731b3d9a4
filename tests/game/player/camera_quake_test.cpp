// Camera quakes: the envelope frame by frame (attack, decay, sustain,
// release, the end), the signs of the four outputs, a long frame past the
// end, the hold flag, phase reporting, restarts and the refusals.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/camera_quake.h"
#include "game/player/player_record.h"

namespace {

class Quake : public ::testing::Test {
protected:
    std::vector<u8> records = std::vector<u8>(4 * PLAYER_RECORD_SIZE);
    CharacterBrain brain;
    u8* savedRecords = nullptr;

    void SetUp() override {
        savedRecords = playerRecords;
        playerRecords = records.data();
        memset(&brain, 0, sizeof brain);
        player_get(1)->behaviour = &brain;
        for (s32 p = 0; p < 4; p++) player_resetQuake(p);
        game_frameTicks = 2;
        game_frameTime = 1.0f;
    }
    void TearDown() override { playerRecords = savedRecords; }
};

TEST_F(Quake, PresetZeroRunsItsEnvelopeAndEndsClean) {
    // Preset 0: attack 30, decay 20, sustain 30, release 30 ticks; peak 7,
    // sustain level 3; 2 ticks and a frame time of 1 per frame.
    player_startCameraQuake(1, 0, 1);
    const CameraQuake& q = cameraQuakes[1];
    EXPECT_EQ(q.time, 0.0f);
    EXPECT_EQ(q.amplitude, 0.0f);
    EXPECT_EQ(q.phaseEnd[3], 110.0f);

    struct Mark {
        s32 frame;           // after this many updates
        float amplitude;
        u32 phase;
    };
    // 15 attack frames (+7/30), 10 decay frames (-0.2), 15 sustain frames,
    // 15 release frames (-0.1); the reported phase runs one ahead.
    const Mark marks[] = {
        {1, 7.0f / 30, 1}, {15, 3.5f, 1}, {16, 3.3f, 2}, {25, 1.5f, 2},
        {26, 1.5f, 3}, {40, 1.5f, 3}, {41, 1.4f, 4}, {55, 0.0f, 4},
    };
    s32 frame = 0;
    bool moved = false;
    for (const Mark& m : marks) {
        while (frame < m.frame) {
            player_updateQuake(1);
            frame++;
            moved |= q.offset[1] != 0.0f;
            // x, z and roll move with y (all four frequencies are 5): x by a
            // random sign, z and roll against it.
            EXPECT_EQ(std::fabs(q.offset[0]), std::fabs(q.offset[1])) << frame;
            EXPECT_EQ(q.offset[2], -q.offset[1]) << frame;
            EXPECT_EQ(q.roll, -q.offset[1]) << frame;
        }
        EXPECT_NEAR(q.amplitude, m.amplitude, 1e-4f) << m.frame;
        EXPECT_EQ(q.phase, m.phase) << m.frame;
        EXPECT_EQ(q.time, 2.0f * m.frame) << m.frame;
    }
    EXPECT_TRUE(moved);

    // Frame 56 starts at the release end: nothing of the quake stays.
    player_updateQuake(1);
    EXPECT_EQ(q.time, -1.0f);
    EXPECT_EQ(q.phase, QUAKE_PHASE_DONE);
    EXPECT_EQ(q.amplitude, 0.0f);
    EXPECT_EQ(q.offset[0], 0.0f);
    EXPECT_EQ(q.offset[1], 0.0f);
    EXPECT_EQ(q.offset[2], 0.0f);
    EXPECT_EQ(q.roll, 0.0f);
    CameraQuake after = q;
    player_updateQuake(1);
    EXPECT_EQ(memcmp(&after, &q, sizeof q), 0);
}

TEST_F(Quake, ALongFrameJumpingPastTheEndLeavesNoOffsets) {
    // Preset 4 ends after 4 ticks; 10-tick frames jump past the end.
    game_frameTicks = 10;
    game_frameTime = 5.0f;
    player_startCameraQuake(1, 4, 1);
    const CameraQuake& q = cameraQuakes[1];
    player_updateQuake(1);
    EXPECT_EQ(q.time, 10.0f);
    EXPECT_EQ(q.amplitude, 20.0f);
    player_updateQuake(1);  // the outputs of amplitude 20 are computed, then dropped
    EXPECT_EQ(q.time, -1.0f);
    EXPECT_EQ(q.phase, QUAKE_PHASE_DONE);
    EXPECT_EQ(q.amplitude, 0.0f);
    EXPECT_EQ(q.offset[0], 0.0f);
    EXPECT_EQ(q.offset[1], 0.0f);
    EXPECT_EQ(q.offset[2], 0.0f);
    EXPECT_EQ(q.roll, 0.0f);
}

TEST_F(Quake, PhasesStayAtZeroUnlessReportedAndTheHoldFlagFreezes) {
    player_startCameraQuake(1, 4, 0);
    const CameraQuake& q = cameraQuakes[1];
    player_updateQuake(1);
    player_updateQuake(1);
    EXPECT_EQ(q.phase, 0u);
    EXPECT_EQ(q.time, 4.0f);

    player_get(1)->cameraFlags[0] = QUAKE_CAMERA_FLAG_HOLD;
    CameraQuake held = q;
    player_updateQuake(1);
    EXPECT_EQ(memcmp(&held, &q, sizeof q), 0);
    player_get(1)->cameraFlags[0] = 0;

    player_updateQuake(1);
    EXPECT_EQ(q.phase, QUAKE_PHASE_DONE);
    EXPECT_EQ(q.time, -1.0f);
}

TEST_F(Quake, RisingDecayRestartAndRefusals) {
    // Preset 1's sustain level (5) is above its peak (3): the decay raises it.
    player_startCameraQuake(1, 1, 1);
    const CameraQuake& q = cameraQuakes[1];
    EXPECT_EQ(q.rate[1], (3.0f - 5.0f) / 5.0f);
    for (s32 i = 0; i < 10; i++) player_updateQuake(1);
    float beforeRestart = q.amplitude;
    EXPECT_GT(beforeRestart, 3.0f / 13.0f * 7.0f);  // past the attack, still rising

    // A new start runs from amplitude 0 again.
    player_startCameraQuake(1, 2, 1);
    EXPECT_EQ(q.amplitude, 0.0f);
    EXPECT_EQ(q.time, 0.0f);
    EXPECT_EQ(q.frequency[0], 9.0f);

    // A dying player's quake is not replaced, and a preset past the table
    // starts nothing.
    CameraQuake running = q;
    brain.deathState = 4;
    player_startCameraQuake(1, 0, 1);
    EXPECT_EQ(memcmp(&running, &q, sizeof q), 0);
    brain.deathState = 0;
    player_startCameraQuake(1, QUAKE_PRESET_COUNT, 1);
    EXPECT_EQ(memcmp(&running, &q, sizeof q), 0);
}

}  // namespace
