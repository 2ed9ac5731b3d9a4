// Bringing a level in: the page pool's size by map, the maps that allow the
// level-load autosave and the autosave itself, and the level start's views.
#include <algorithm>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/save.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/mode.h"
#include "game/flow/mode_object.h"
#include "game/flow/frame_state.h"
#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
#include "game/flow/tasklist.h"
#include "game/levels/level_descriptor_load.h"
#include "game/levels/level_state.h"
#include "game/levels/player_stats.h"
#include "port_ram.h"
#include "support/game_run.h"

namespace {

u8 g_progress[PROGRESS_BYTES];

void use_progress(s32 setBit) {
    memset(g_progress, 0, sizeof g_progress);
    if (setBit >= 0) g_progress[setBit >> 3] |= (u8)(1 << (setBit & 7));
    progress_block = g_progress;
}

}  // namespace

TEST(LevelLoadPages, ThePagePoolIsSizedByMap) {
    port_map_game_ram();
    struct Case {
        u32 map;
        s32 adjust;
        s32 bit;      // progress bit set, -1 none
        s32 pages;
    };
    const Case cases[] = {
        {36, 9, -1, 243},  {51, 9, -1, 251}, {63, -9, -1, 251}, {52, 9, -1, 267}, {26, 9, -1, 259},
        {43, 0, -1, 259},  {45, 0, -1, 259}, {48, 0, -1, 259},  {0, 0, -1, 235},  {7, 12, -1, 247},
        {7, -20, -1, 215}, {19, 10, -1, 245},
        // Map 19 while progress bit 138 is set: 235 whatever the descriptor says.
        {19, 10, 138, 235}, {20, 10, 138, 245},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("map " + std::to_string(c.map) + " adjust " + std::to_string(c.adjust));
        use_progress(c.bit);
        EXPECT_EQ(level_pagesForMap(c.map, c.adjust), c.pages);
    }
}

TEST(LevelLoadSave, TheAutosaveWritesOnlyOnMapsThatAllowIt) {
    port_map_game_ram();
    use_progress(-1);
    const u32 noSave[] = {3, 5, 9, 13, 15, 17, 21, 22, 24, 26, 29, 31, 32, 33, 34, 36, 37, 42, 43, 45, 48, 51, 52, 56, 62, 63};
    for (u32 map = 0; map < 69; map++) {
        bool listed = std::find(std::begin(noSave), std::end(noSave), map) != std::end(noSave);
        task_saveLock = 0;
        EXPECT_EQ(level_mapAllowsSaving(map), listed ? 0 : 1) << map;
        task_saveLock = 1;
        EXPECT_EQ(level_mapAllowsSaving(map), 0) << map;
    }

    struct Case {
        const char* name;
        u32 map;
        u8 lock;
        u8 queued;          // a cutscene is queued for after the map change
        u8 requestAfter;
        bool mapWritten;
        bool writeRequested;
    };
    const Case cases[] = {
        {"saving map", 10, 0, 0, 0, true, true},
        {"queued cutscene", 10, 0, 3, 0, true, false},
        {"no-save map", 24, 0, 0, 1, false, false},
        {"locked", 10, 1, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        game_currentMap = c.map;
        game_nextMap = c.map;
        game_multiplayer = 0;
        task_saveLock = c.lock;
        task_saveRequest = 1;
        cutscene_pendingStart = c.queued;
        save_mapByte = -1;
        save_recordBuffer.slot = 1;
        save_pendingOperation = 0;
        game_saveProgressIfAllowed();
        EXPECT_EQ(task_saveRequest, c.requestAfter);
        EXPECT_EQ(save_mapByte, c.mapWritten ? (s8)c.map : (s8)-1);
        EXPECT_EQ(save_pendingOperation != 0, c.writeRequested);
    }
    // Without a request nothing happens.
    task_saveLock = 0;
    task_saveRequest = 0;
    cutscene_pendingStart = 0;
    save_mapByte = -1;
    game_saveProgressIfAllowed();
    EXPECT_EQ(save_mapByte, -1);
}

TEST(LevelLoadStart, TheViewsFollowThePlayerModeAndTheEntryPhaseIsSet) {
    port_map_game_ram();
    use_progress(-1);  // the start values read progress bit 192
    // No task of an earlier test is left for the level start's last task pass.
    task_list.count = 0;
    task_list.head = task_list.tail = nullptr;
    const s32 views[8] = {1, 2, 2, 3, 4, 2, 3, 4};
    for (u16 mode = 0; mode < 8; mode++) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        game_levelEntryPhase = 0;
        game_whiteFlash = 1;
        game_viewRequest = 9;
        EXPECT_EQ(level_start(mode, 1, 10), 1);
        EXPECT_EQ(game_viewRequest, views[mode] - 1);
        EXPECT_EQ(game_multiplayer, 0);
        EXPECT_EQ(game_currentMap, 10u);
        EXPECT_EQ(game_nextMap, 10u);
        EXPECT_EQ(game_levelEntryPhase, 2);
        EXPECT_EQ(game_whiteFlash, 0);
        // Single player without progress bit 192: both start values 3.
        EXPECT_EQ(player_levelStartValues[0], 3);
        EXPECT_EQ(player_levelStartValues[1], 3);
    }
}

// The two frame display lists are blocks of their own. When the first fits a
// hole of the heap that the second does not, they do not lie side by side,
// and a budget taken from the distance between them would let the frame run
// past the first list's block over whatever lies behind it.
TEST(LevelLoadLists, TheBudgetKeepsTheMarginInsideEachListsOwnBlock) {
    alignas(8) static LevelDescriptor descriptor;
    const u32 bytes = 2000 * 8;  // 1600 commands of the descriptor and the margin of 400
    for (bool hole : {false, true}) {
        SCOPED_TRACE(hole ? "the first list in a hole" : "a fresh heap");
        game_test_fresh_heap();
        memset(&descriptor, 0, sizeof descriptor);
        descriptor.displayListSize = 1600;
        level_descriptor = &descriptor;
        void* gap = nullptr;
        if (hole) {
            gap = heap_alloc(bytes + 1000, HEAP_TAG_LEVEL, 2, 0, HEAP_MODE_STOP);
            heap_alloc(64, HEAP_TAG_PERMANENT, 2, 0, HEAP_MODE_STOP);  // a block that stays
            heap_free(gap);
        }
        level_allocDisplayLists();
        if (hole) ASSERT_EQ((void*)game_frameDisplayLists[0], gap);
        EXPECT_EQ(game_displayListBudget, 2000 - 400);
        for (s32 p = 0; p < 2; p++) {
            u32 block = heap_blockSize((u32)(uintptr_t)game_frameDisplayLists[p] - HEAP_HEADER_SIZE);
            EXPECT_LE((u32)(game_displayListBudget + 400) * 8, block) << "list " << p;
        }
    }
}
