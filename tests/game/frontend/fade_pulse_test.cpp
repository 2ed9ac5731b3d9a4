// The screen-wide pulse: its time and phase over ticks, and its rectangle
// over view 0 at the maximum alpha or, with the wave, at the sine of its
// phase; nothing without time or alpha.
#include <cstring>

#include <gtest/gtest.h>

#include "game/core/view.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/fade.h"
#include "port_ram.h"

namespace {

TEST(FadePulse, TheRectangleFollowsTheWaveOfItsPhase) {
    struct Case {
        const char* what;
        s32 row, time, rate, maxAlpha, wave;
        u32 ticks;
        s32 commands;  // 0: nothing drawn
        u32 colour;    // the primitive colour word
    } cases[] = {
        {"no wave: the maximum", 0, 10, 64, 200, 0, 1, 5, 0xFF0000C8u},
        {"wave at phase 64: the maximum", 0, 10, 64, 200, 1, 1, 5, 0xFF0000C8u},
        {"wave at phase 0: half", 0, 10, 0, 200, 1, 1, 5, 0xFF000064u},
        {"wave at phase 192: nothing left", 0, 10, 64, 200, 1, 3, 5, 0xFF000000u},
        {"wave at phase 128: half", 0, 10, 64, 201, 1, 2, 5, 0xFF000064u},
        {"a row past the table takes row 0", 3, 10, 0, 90, 0, 1, 5, 0xFF00005Au},
        {"no time left", 0, 1, 0, 200, 0, 1, 0, 0},
        {"more ticks than time: none left", 0, 2, 0, 200, 0, 3, 0, 0},
        {"no alpha", 0, 10, 0, 0, 0, 1, 0, 0},
    };
    alignas(8) static View views[2];
    static DisplayListCommand list[16];
    for (const Case& c : cases) {
        port_map_game_ram();
        memset(views, 0, sizeof views);
        view_views = views;
        view_recordCount = 2;
        playerCountMinusOne = 1;
        views[0].left = 8, views[0].top = 4, views[0].right = 320, views[0].bottom = 120;
        views[1].left = 0, views[1].top = 120, views[1].right = 320, views[1].bottom = 240;
        fade_resetAll();
        game_frameTicks = c.ticks;
        fade_startPulse(c.row, c.time, c.rate, c.maxAlpha, c.wave);
        fade_tickPulse();
        EXPECT_EQ(fade_pulse.time, c.time > (s32)c.ticks ? c.time - (s32)c.ticks : 0) << c.what;
        EXPECT_EQ(fade_pulse.phase, (u8)(c.rate * c.ticks)) << c.what;
        DisplayListCommand* end = fade_drawPulse(list);
        ASSERT_EQ(end - list, c.commands) << c.what;
        if (c.commands == 0) continue;
        EXPECT_EQ(list[2].w1, c.colour) << c.what;
        // View 0's rectangle: lower-right (320, 120), upper-left (8, 4) in 10.2.
        EXPECT_EQ(list[4].w0, 0xF6000000u | (320u << 14) | (120u << 2)) << c.what;
        EXPECT_EQ(list[4].w1, (8u << 14) | (4u << 2)) << c.what;
    }
    view_views = nullptr;
}

}  // namespace
