// Player events and camera commands: the ring filled and drained (19 events
// fit, a 20th is refused), the events that read records, the setup codes,
// and a camera command taken from a synthetic 52-byte zone placement.
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>


#include "game/core/placement_geometry.h"
#include "game/flow/frame_state.h"
#include "game/levels/placement.h"
#include "game/player/player_events.h"
#include "game/player/player_modes.h"
#include "game/player/player_record.h"
#include "game/player/player_setup.h"

namespace {

// Posts events to player 1's ring, drains them with player_processEvents and checks what they left
// in the player record. Setup codes go straight to player_setupCommand, while a zone's camera
// command travels as an event and then needs player_runCameraCommand after the drain, so those two
// calls together stand for one frame. The code under test finds its records, rings, backups and
// placements through global pointers, which SetUp aims at the fixture's own buffers before it
// calls player_get.
class Events : public ::testing::Test {
protected:
    std::vector<u8> records = std::vector<u8>(4 * PLAYER_RECORD_SIZE);
    std::vector<u8> rings = std::vector<u8>(4 * PLAYER_EVENT_RING_SIZE);
    std::vector<u8> backups = std::vector<u8>(4 * PLAYER_RECORD_SIZE);
    Placement zones[3];
    u8* savedRecords = nullptr;
    u8* savedRings = nullptr;
    u8* savedBackups = nullptr;
    Placement* savedPlacements = nullptr;
    s32 savedPlacementCount = 0;
    Player* p = nullptr;

    void SetUp() override {
        savedRecords = playerRecords, savedRings = playerEventRings, savedBackups = playerBackups;
        savedPlacements = placement_records, savedPlacementCount = placement_count;
        // A test may call SetUp again for each of its cases, so the records are zeroed here and
        // not only when the vector is built.
        std::fill(records.begin(), records.end(), 0);
        playerRecords = records.data();
        playerEventRings = rings.data();
        playerBackups = backups.data();
        memset(zones, 0, sizeof zones);
        placement_records = zones;
        placement_count = 3;
        p = player_get(1);
        p->playerNumber = 1;
        p->modeMask[0] = 1;
        p->cameraFlags[0] = 14;
        p->modeOption[0] = 1;
        p->profile[0] = 3;
        p->allowedProfiles[0] = 13;
        game_frameTicks = 2;
    }
    void TearDown() override {
        playerRecords = savedRecords, playerEventRings = savedRings, playerBackups = savedBackups;
        placement_records = savedPlacements, placement_count = savedPlacementCount;
    }
};

TEST_F(Events, TheRingHoldsNineteenAndRefusesTheTwentieth) {
    // Counts of 19, 20 and 25 should drop 0, 1 and 6 events; the smallest is 19, so the unsigned
    // count - 19 below cannot wrap.
    for (u32 count : {19u, 20u, 25u}) {
        player_clearEvents(p);
        for (u32 i = 0; i < count; i++) player_postEvent(p, 100 + i, i);
        const PlayerEventRing* ring = player_eventRing(p);
        EXPECT_EQ(ring->dropped, count - 19) << count;
        // The ring keeps the oldest events and refuses the newest: codes 100 to 118 come out in
        // posting order, whichever count was posted.
        for (u32 i = 0; i < 19; i++) {
            ASSERT_FALSE(player_eventsEmpty(p)) << count << " at " << i;
            PlayerEvent e = player_popEvent(p);
            EXPECT_EQ(e.code, 100 + i);
            EXPECT_EQ(e.data, i);
        }
        EXPECT_TRUE(player_eventsEmpty(p)) << count;
        EXPECT_EQ(ring->dropped, 0u);
    }
    // Another player's ring is its own.
    EXPECT_TRUE(player_eventsEmpty(player_get(0)));
}

TEST_F(Events, EventsThatReadARecordTakeItsWordsAndIgnoreNone) {
    float water = 123.5f;
    FixedCameraRecord r;
    memset(&r, 0, sizeof r);
    r.yaw = 45.0f;
    r.ticks = 30;
    // Set to a level unlike zeroed memory or the 123.5 posted later, so the first check shows that
    // the event with data 0 wrote nothing.
    p->waterLevel = -10000.0f;
    player_postEvent(p, PLAYER_EVENT_WATER_LEVEL, 0);
    player_postEvent(p, PLAYER_EVENT_RESTORE_YAW, 0);
    player_postEvent(p, PLAYER_EVENT_SET_CAMERA, 0);
    player_postEvent(p, 99, 0);
    player_processEvents(p);
    EXPECT_EQ(p->waterLevel, -10000.0f);
    // The data word carries the address of the value, not the value, so water and r have to stay
    // alive until player_processEvents has read them.
    player_postEvent(p, PLAYER_EVENT_WATER_LEVEL, (u32)(uintptr_t)&water);
    player_postEvent(p, PLAYER_EVENT_RESTORE_YAW, (u32)(uintptr_t)&r);
    player_postEvent(p, PLAYER_EVENT_BLEND_BACK, (u32)(uintptr_t)&r);
    player_processEvents(p);
    EXPECT_TRUE(player_eventsEmpty(p));
    EXPECT_EQ(p->waterLevel, 123.5f);
    EXPECT_EQ(p->restoreYaw, 45.0f);
    EXPECT_EQ(p->blendBackTime, 30);
    EXPECT_EQ(p->blendBackYaw, 45.0f);
}

TEST_F(Events, SetupCodesPushIntoSlotSevenAndSetFlags) {
    struct Case {
        u32 code;
        bool pushed;
        u32 mask, flags;
    };
    // Flags before: 14 (0x8 set).
    const Case cases[] = {
        {1, true, 1, 14},         {2, true, 1, 14 & ~0x8u},   {3, true, 1, 14 | 0x10000000},
        {9, true, 1, 6 | 0x80},   {14, true, 0x2, 14},        {16, true, 0x8, 14},
        {29, true, 1, 6 | 0x1000010}, {4, false, 1, 14},      {31, false, 1, 14},
    };
    for (const Case& c : cases) {
        // Each code starts from zeroed records with slot 7 free and flags 14, so no push or flag
        // carries over from the code before it.
        SetUp();
        player_setupCommand(p, c.code);
        EXPECT_EQ(p->slotInUse[7] != 0, c.pushed) << c.code;
        EXPECT_EQ(p->modeMask[0], c.mask) << c.code;
        // For code 9, 14 loses 0x8 to give 6 and gains 0x80, ending at 0x86; codes 4 and 31 leave
        // 14 as it was.
        EXPECT_EQ(p->cameraFlags[0], c.flags) << c.code;
        if (c.pushed) EXPECT_EQ(p->modeOption[0], c.code == 1 ? 0u : 1u) << c.code;
        TearDown();
    }
    player_setupCommand(p, 22);
    EXPECT_EQ(p->aimPitchValueTarget, -30.0f);
}

TEST_F(Events, AZoneOfKindThreeLooksFromItsPointWhileItPosts) {
    // The zone: first point (100, 50, -200), kind 3 at byte 23, distance and
    // height in the two words after it, setup code 26 (push; flags 0x10).
    Placement* zone = &zones[2];
    zone->x = 100, zone->y = 50, zone->z = -200;
    zone->subKind = 3;
    zone->valueA = 500;
    zone->valueB = 300;
    zone->valueC = 26;
    player_postEvent(p, PLAYER_EVENT_CAMERA_COMMAND, (u32)(uintptr_t)zone);
    player_processEvents(p);
    player_runCameraCommand(p);
    EXPECT_EQ(p->modeMask[0], CAMERA_POINT);
    EXPECT_EQ(p->cameraFlags[0], 14u | 0x10 | 0x8);
    EXPECT_EQ(p->commandPoint[0], 100.0f);
    EXPECT_EQ(p->commandPoint[1], 50.0f);
    EXPECT_EQ(p->commandPoint[2], -200.0f);
    EXPECT_EQ(p->distance, 500.0f);
    EXPECT_EQ(p->height, 300.0f);

    // Posted again the next frame: the same command runs on, nothing more pushed.
    player_postEvent(p, PLAYER_EVENT_CAMERA_COMMAND, (u32)(uintptr_t)zone);
    player_processEvents(p);
    player_runCameraCommand(p);
    EXPECT_EQ(p->modeMask[0], CAMERA_POINT);

    // The zone stops posting: the command ends and the mode comes back.
    player_processEvents(p);
    // Nothing was posted before this drain, and that absence is what ends the command; no event
    // says that the zone was left.
    player_runCameraCommand(p);
    EXPECT_EQ(p->modeMask[0], 1u);
    EXPECT_EQ(p->cameraFlags[0], 14u);
    EXPECT_EQ(p->slotInUse[2], 0);
    // Slot 7 is where setup codes push; it has to be free again for the re-entry below to push
    // code 26 a second time.
    EXPECT_EQ(p->slotInUse[7], 0);

    // Entered again later, it starts afresh.
    player_postEvent(p, PLAYER_EVENT_CAMERA_COMMAND, (u32)(uintptr_t)zone);
    player_processEvents(p);
    player_runCameraCommand(p);
    EXPECT_EQ(p->modeMask[0], CAMERA_POINT);
}

}  // namespace
