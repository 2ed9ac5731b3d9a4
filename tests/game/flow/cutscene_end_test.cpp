// The end of a cutscene on the real object system: message 16 (15 when
// skipped) kills the instances whose owner tag is the cutscene's number.
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include <gtest/gtest.h>

#include "game/core/object.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/player/player_record.h"
#include "game/player/player_state.h"
#include "support/cartridge.h"
#include "support/cutscene_file.h"
#include "support/game_run.h"

namespace {

enum : s32 { MAP = 3, KIND = 2 };

alignas(16) Player g_player;
alignas(16) View g_view;

CutColumn column() {
    CutColumn c;
    c.kind = CUTSCENE_ACTOR_FREE;
    c.path = {{0, 0, 0, 0}};
    // With 5 ticks a frame, an end at 10 is short enough for the test to reach within its few
    // frames.
    c.end = c.cutsceneEnd = 10;
    return c;
}

TEST(CutsceneEnd, ItsEndKillsTheObjectsItOwnsAndLeavesTheOthers) {
    CutFile file;
    file.columns.push_back(column());
    // A cutscene's number is its position in this list, so the same file goes in twice to make
    // number 1 exist.
    u8* image = cut_cartridge(MAP, {cut_build(file), cut_build(file)});
    ASSERT_NE(image, nullptr);
    // The lambda captures nothing, so the player, view and game state it works on are all globals.
    game_test_run_on_cart(image, [] {
        game_currentMap = MAP;
        game_rawFrameTicks = 5;
        game_paused = 0;
        cut_onePlayerAndView(&g_player, &g_view);
        cutscene_pendingStart = 0;
        cutscene_reset(0);
        cutscene_reset(1);
        object_resetLists(0);
        object_resetWalkStack();
        // The two objects differ only in the fifth argument, the owner tag: 1 matches the cutscene
        // started below, 7 does not.
        ObjectHeader* owned = object_create(KIND, 0, 32, 1, 1, 1);
        ObjectHeader* other = object_create(KIND, 0, 32, 1, 7, 1);
        // A failed ASSERT here returns from the lambda alone, not from the test body.
        ASSERT_NE(owned, nullptr);
        ASSERT_NE(other, nullptr);
        cutscene_start(MAP, 1, 0, 0, 0);  // cutscene 1: its objects carry owner tag 1
        ASSERT_EQ(cutscene_running, 1);
        // The cap of six frames turns a cutscene that never ends into a failed check below instead
        // of a hang.
        for (int i = 0; i < 6 && cutscene_running == 1; i++) cut_frame();
        EXPECT_EQ(cutscene_running, 0);
        // A kill shows as an overwritten kind, so the pointers from creation are enough to check
        // both objects.
        EXPECT_EQ(owned->kind, OBJECT_KIND_KILLED);
        EXPECT_EQ(other->kind, KIND);
    });
    munmap(image, CART_SIZE);
}

}  // namespace
