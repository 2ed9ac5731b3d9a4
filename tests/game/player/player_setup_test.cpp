// The players' level-load set-up from a builder cartridge (the camera start
// points of map 0) and the hold counters.
#include <cstring>

#include <gtest/gtest.h>

#include "game/characters/character.h"
#include "game/core/heap.h"
#include "game/core/video.h"
#include "game/core/view.h"
#include "game/core/level_scene_fixture.h"
#include "game/player/player_setup.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"

namespace {

u32 block_of(const void* payload) { return (u32)(uintptr_t)payload - HEAP_HEADER_SIZE; }

void expect_level_block(const void* payload, u32 size, const char* what) {
    ASSERT_NE(payload, nullptr) << what;
    EXPECT_EQ(heap_blockTag(block_of(payload)), (u32)HEAP_TAG_LEVEL) << what;
    EXPECT_GE(heap_blockSize(block_of(payload)), size) << what;
}

}  // namespace

TEST(PlayerSetup, InitAllMakesEveryPlayersBlocksAndTheStartPoints) {
    level_scene_run([] {
        video_screenWidth = 320;
        // The characters the players bind: none left over from other tests.
        memset(characters, 0, sizeof characters);
        for (s32 players : {1, 2, 4}) {
            SCOPED_TRACE(players);
            playerCountMinusOne = players - 1;
            for (u8& h : holdCounters) h = 9;
            playerFrameCounter = 77;
            player_initAll(0, 0);

            expect_level_block(playerRecords, players * PLAYER_RECORD_SIZE, "records");
            expect_level_block(playerBackups, players * PLAYER_RECORD_SIZE, "backups");
            expect_level_block(playerEventRings, players * PLAYER_EVENT_RING_SIZE, "event rings");
            expect_level_block(playerMatrixA, players * 64, "matrices A");
            expect_level_block(playerMatrixB, players * 64, "matrices B");
            EXPECT_NE(playerMatrixA, playerMatrixB);
            for (s32 n = 0; n < players; n++) {
                expect_level_block(rowBuffers[n], 320 * 2, "row buffer");
                EXPECT_EQ(holdCounters[n], 0);
            }
            if (players < 4) EXPECT_EQ(holdCounters[players], 9);  // no such player: untouched
            EXPECT_EQ(playerFrameCounter, 0u);

            // The start points, converted to native order; bytes 6 to 11 stay.
            ASSERT_EQ(startPointCount, (s32)CART_CAMERA_POINTS);
            for (u32 i = 0; i < CART_CAMERA_POINTS; i++) {
                const CameraStartPoint& p = startPoints[i];
                EXPECT_EQ(p.x, (s16)(10 + i));
                EXPECT_EQ(p.y, (s16)(-20 - (s32)i));
                EXPECT_EQ(p.z, (s16)(30 + i));
                EXPECT_EQ(p.bytes06[0], 0xB6 + 16 * i);
                for (u32 k = 0; k < 3; k++) EXPECT_EQ(p.words[k], 0x01020304u * (k + 1) + i);
            }
            heap_freeTagged();
        }
        // A map without start points: none, and the players are still set up.
        playerCountMinusOne = 0;
        player_initAll(1, 0);
        EXPECT_EQ(startPointCount, 0);
        EXPECT_NE(playerRecords, nullptr);
    });
}

TEST(PlayerSetup, HoldCountersOnlyRiseAndFallByOnePerFrameToZero) {
    for (u8& h : holdCounters) h = 0;
    player_setHoldCounter(1, 4);
    player_setHoldCounter(1, 2);  // lower: kept at 4
    player_setHoldCounter(2, 1);
    EXPECT_EQ(holdCounters[1], 4);
    const u8 expected[][4] = {{0, 3, 0, 0}, {0, 2, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (const auto& row : expected) {
        player_tickHoldCounters();
        for (int n = 0; n < 4; n++) EXPECT_EQ(holdCounters[n], row[n]) << n;
    }
}

// A spawn or a slot swap points a player's behaviour link at the brain;
// a player number past the players changes nothing.
TEST(PlayerSetup, LinkBrainSetsOnlyThePlayersOwnLink) {
    static u8 records[2 * PLAYER_RECORD_SIZE];
    memset(records, 0, sizeof records);
    u8* savedRecords = playerRecords;
    s32 savedCount = playerCountMinusOne;
    playerRecords = records;
    playerCountMinusOne = 1;
    static CharacterBrain brain;
    player_linkBrain(1, &brain);
    EXPECT_EQ(player_get(1)->behaviour, &brain);
    EXPECT_EQ(player_get(0)->behaviour, nullptr);
    for (s32 n : {-1, 2, 4}) player_linkBrain(n, &brain);
    EXPECT_EQ(player_get(0)->behaviour, nullptr);
    player_linkBrain(1, nullptr);
    EXPECT_EQ(player_get(1)->behaviour, nullptr);
    playerRecords = savedRecords;
    playerCountMinusOne = savedCount;
}
