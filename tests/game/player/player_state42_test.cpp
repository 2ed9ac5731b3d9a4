// The fixed camera of behaviour state 42: on entry the whole camera is saved,
// every frame of the state posts a fixed camera behind and beside the
// Character with player 0's hold counter at 3, and leaving the state posts
// the restore once.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/player/player_events.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"

namespace {

alignas(8) u8 rings[PLAYER_EVENT_RING_SIZE];

struct Posted {
    u32 code;
    FixedCameraRecord record;  // a copy, for event 7
};

// Takes every event the ring holds.
std::vector<Posted> drain(Player* p) {
    std::vector<Posted> out;
    while (!player_eventsEmpty(p)) {
        PlayerEvent e = player_popEvent(p);
        Posted got = {e.code, {}};
        if (e.code == PLAYER_EVENT_SET_CAMERA) memcpy(&got.record, (const void*)(uintptr_t)e.data, sizeof got.record);
        out.push_back(got);
    }
    return out;
}

}  // namespace

TEST(PlayerState42, SavesOnEntryPostsTheHeldCameraAndRestoresOnLeaving) {
    static Player player;
    memset(&player, 0, sizeof player);
    memset(rings, 0, sizeof rings);
    u8* savedRings = playerEventRings;
    playerEventRings = rings;
    Character* ch = &characters[0];
    memset(ch, 0, sizeof *ch);
    ch->posX = 100.0f, ch->posY = 10.0f, ch->posZ = 200.0f;
    ch->headingDeg = 90.0f;  // facing +x
    player.character = ch;
    player.fovH = 40.0f, player.fovTargetH = 45.0f;
    holdCounters[0] = 0;

    // Not in the state: nothing.
    player_fixedCameraForState42(&player);
    EXPECT_TRUE(drain(&player).empty());

    player.behaviourState = 42;
    player_fixedCameraForState42(&player);
    std::vector<Posted> got = drain(&player);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, (u32)PLAYER_EVENT_SAVE_CAMERA);
    EXPECT_EQ(got[1].code, (u32)PLAYER_EVENT_SET_CAMERA);
    EXPECT_EQ(holdCounters[0], 3);
    // 138 behind (-x), 46 to the side of heading + 90 (-z), 96 up; looking
    // along the heading (yaw = heading - 180), with the camera's own fields
    // of view.
    const FixedCameraRecord& r = got[1].record;
    EXPECT_EQ(r.kind, 1);
    EXPECT_NEAR(r.eye[0], 100.0f - 138.0f, 1e-3f);
    EXPECT_NEAR(r.eye[1], 106.0f, 1e-3f);
    EXPECT_NEAR(r.eye[2], 200.0f - 46.0f, 1e-3f);
    EXPECT_FLOAT_EQ(r.angles[0], 0.0f);
    EXPECT_FLOAT_EQ(r.angles[1], -180.0f);
    EXPECT_FLOAT_EQ(r.angles[2], -90.0f);
    EXPECT_FLOAT_EQ(r.words[0], 40.0f);
    EXPECT_FLOAT_EQ(r.words[1], 45.0f);

    // The next frame of the state: the camera only, even once held.
    player.modeMask[0] = CAMERA_HELD;
    player_fixedCameraForState42(&player);
    got = drain(&player);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, (u32)PLAYER_EVENT_SET_CAMERA);

    // Leaving: one restore, then nothing.
    player.behaviourState = 3;
    player_fixedCameraForState42(&player);
    got = drain(&player);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].code, (u32)PLAYER_EVENT_RESTORE_CAMERA);
    player_fixedCameraForState42(&player);
    EXPECT_TRUE(drain(&player).empty());

    holdCounters[0] = 0;
    playerEventRings = savedRings;
}
