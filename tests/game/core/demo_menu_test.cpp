// Demo playback's per-frame step and the debug task menu's pad and results.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/demo.h"
#include "game/core/task_menu.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "game/flow/tasklist.h"
#include "game/particles/pad_state.h"
#include "support/game_run.h"

namespace {

// One step plays the entry at demo_playbackIndex into pad 0, sets game_frameTicks to that entry's
// ticks and moves the index on. pad_extraTicks is how far the next entry's ticks exceed the frame
// ticks found on entry, or 0.
TEST(DemoPlayback, StepsThroughTheRecordingAndRepeatsItsLastEntry) {
    static DemoEntry table[DEMO_ENTRIES];
    // Ticks cycle 2, 3, 4, so neighbouring entries differ and a value taken from the wrong entry
    // shows up.
    for (int i = 0; i < DEMO_ENTRIES; i++) table[i] = {(s8)(i % 100 - 50), (s8)(50 - i % 100), (u16)(2 + i % 3), (u16)(0x0100 + i)};
    demo_playbackTable = table;
    demo_playbackIndex = 0;
    // Bit 0x0001 is not in entry 0, so it must vanish while start survives.
    pad_players[0].buttons = PAD_BUTTON_START | 0x0001;
    game_frameTicks = 1;
    demo_playbackStep();
    EXPECT_EQ(pad_players[0].stickX, -50);
    EXPECT_EQ(pad_players[0].stickY, 50);
    EXPECT_EQ(pad_players[0].buttons, PAD_BUTTON_START | 0x0100);  // start kept, the rest recorded
    EXPECT_EQ(pad_extraTicks, 3 - 1);  // the next entry's ticks (3) minus this frame's (1)
    EXPECT_EQ(game_frameTicks, 2u);
    EXPECT_EQ(demo_playbackIndex, 1);

    game_frameTicks = 5;  // not below the next entry's 4: no extra ticks
    demo_playbackStep();
    EXPECT_EQ(pad_extraTicks, 0);
    EXPECT_EQ(pad_players[0].buttons, PAD_BUTTON_START | 0x0101);
    // Start is carried over from the live pad, so it has to be released before the bare recorded
    // buttons can be compared below.
    pad_players[0].buttons = 0;

    // Entry 498 still has a successor: 499 % 3 is 1, so its ticks are 3, and 3 - 0 are extra.
    demo_playbackIndex = 498;
    game_frameTicks = 0;
    demo_playbackStep();
    EXPECT_EQ(pad_extraTicks, table[499].ticks);
    for (int i = 0; i < 3; i++) {
        // Each step overwrites the tick count. Starting from 0, a next entry would give extra
        // ticks, so the 0 below shows that none is looked up.
        game_frameTicks = 0;
        demo_playbackStep();
        EXPECT_EQ(demo_playbackIndex, 499);
        EXPECT_EQ(pad_players[0].buttons, 0x0100 + 499);
        EXPECT_EQ(pad_extraTicks, 0);
        EXPECT_EQ(game_frameTicks, table[499].ticks);
    }
}

TEST(TaskMenu, ReadsThePadEveryFifthCallAndAnswersByButton) {
    game_test_fresh_heap();              // the task reset moves the progress block
    // Values other than the reset ones, so that each assignment made by the reset is visible.
    taskMenu_selection = 7;
    taskMenu_scroll = 1;
    taskMenu_resetCountdown = 9;
    taskMenu_reset();
    EXPECT_EQ(taskMenu_selection, 0);
    EXPECT_EQ(taskMenu_scroll, 0);
    EXPECT_EQ(taskMenu_resetCountdown, 0);
    EXPECT_EQ(taskMenu_blinkTimer, TASK_MENU_BLINK_TICKS);

    pad_players[1].stickX = 21;
    pad_players[1].stickY = -80;
    // A full repeat count puts the first read on the fifth call.
    taskMenu_padRepeat = TASK_MENU_PAD_REPEAT;
    std::vector<int> seen;
    for (int i = 0; i < 10; i++) {
        // The 9s show that calls between reads write zeros: left untouched, they would give 99.
        s16 dx = 9, dy = 9;
        taskMenu_readPad(1, &dx, &dy);
        // Packs both directions into one number: dx 1 and dy -1 give 9.
        seen.push_back(dx * 10 + dy);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 0, 0, 10 - 1, 0, 0, 0, 0, 10 - 1}));
    pad_players[1].stickX = 20;  // not beyond the dead zone
    for (int i = 0; i < 5; i++) {
        s16 dx = 9, dy = 9;
        taskMenu_readPad(1, &dx, &dy);
        if (i == 4) EXPECT_EQ(dx, 0);
    }

    DisplayListCommand list[256];
    game_frameTicks = 1;
    pad_players[0] = {};
    struct Case {
        u16 held, pressed;
        s32 want;
    };
    // Accept and cancel follow the masks passed to taskMenu_run, 0x8000 and 0x0004, while B leaves
    // as well. After a reset, accept picks the task with key 1; with an empty table the menu stays
    // open.
    const Case cases[] = {
        {0, 0, TASK_MENU_OPEN},
        {0, 0x8000, taskTable_count() > 0 ? taskTable_findByKey(1) : TASK_MENU_OPEN},  // accept (A)
        {0, 0x0004, TASK_MENU_LEAVE},                                                  // cancel
        {0, PAD_BUTTON_B, TASK_MENU_LEAVE},
    };
    for (const Case& c : cases) {
        taskMenu_reset();
        pad_players[0].buttons = c.held;
        pad_pressed[0] = c.pressed;
        DisplayListCommand* gfx = list;
        EXPECT_EQ(taskMenu_run(&gfx, 0x0004, 0x8000), c.want) << c.pressed;
        EXPECT_EQ(list[0].w0, 0xDE000000u);
    }
    // Both shoulder buttons reset every task and show it for 60 ticks.
    taskMenu_reset();
    pad_players[0].buttons = PAD_BUTTON_L | PAD_BUTTON_R;
    pad_pressed[0] = 0;
    DisplayListCommand* gfx = list;
    // The block must be in place before a byte of it can be dirtied for the reset to clear.
    progress_relocate();
    progress_block[3] = 0x5A;
    task_states[7] = TASK_STATE_ACHIEVED;
    taskMenu_run(&gfx, 0, 0);
    // The call that starts the countdown already takes one tick off it.
    EXPECT_EQ(taskMenu_resetCountdown, TASK_MENU_RESET_TICKS - 1);
    ASSERT_NE(progress_block, nullptr);
    EXPECT_EQ(progress_block[3], 0);
    EXPECT_EQ(task_states[7], TASK_STATE_IDLE);
    EXPECT_EQ(task_list.count, 0);
    EXPECT_EQ(task_list.head, nullptr);
}

}  // namespace

// The markers' boxes lie on rows 225 to 232: on a 216-row image they are not
// drawn (nothing is written past the image); on a 240-row one they are, in
// big-endian red with a black inside.
TEST(TaskMenu, MarkersAreDrawnOnlyOnRowsTheImageHas) {
    const s32 saved_w = video_screenWidth, saved_h = video_screenHeight;
    u16* const saved_fb[2] = {video_frameBuffers[0], video_frameBuffers[1]};
    u16* const saved_depth = video_depthBuffer;
    for (s32 height : {216, 240}) {
        video_screenWidth = 320;
        video_screenHeight = height;
        // Both buffers hold 240 rows even when the height is 216, so a stray marker pixel,
        // starting at 225 * 320 + 16 = 72016, lands in owned memory and is counted.
        std::vector<u16> image(320 * 240 + 64, 0x1111), depth(320 * 240 + 64, 0x2222);
        video_frameBuffers[0] = image.data();
        video_frameBuffers[1] = nullptr;
        video_depthBuffer = depth.data();
        taskMenu_drawMarker(2);
        const bool drawn = height == 240;
        // Red 0xF800 stored big-endian reads as 0x00F8 on a little-endian host.
        EXPECT_EQ(image[225 * 320 + 16], drawn ? 0x00F8 : 0x1111) << height;
        EXPECT_EQ(image[228 * 320 + 19], drawn ? 0x0000 : 0x1111) << height;
        EXPECT_EQ(depth[232 * 320 + 23], drawn ? 0x0000 : 0x2222) << height;
        if (!drawn) {
            EXPECT_EQ(std::count(image.begin(), image.end(), 0x1111), (long)image.size());
            EXPECT_EQ(std::count(depth.begin(), depth.end(), 0x2222), (long)depth.size());
        }
    }
    // The vectors died with their loop pass, so the globals must not keep pointing at them when
    // later tests run.
    video_screenWidth = saved_w;
    video_screenHeight = saved_h;
    video_frameBuffers[0] = saved_fb[0];
    video_frameBuffers[1] = saved_fb[1];
    video_depthBuffer = saved_depth;
}
