// The overlay's textured rectangle: clipping and screen scale.
#include <gtest/gtest.h>

#include "game/frontend/overlay_draw.h"
#include "game/frontend/sprite.h"
#include "port_ram.h"

namespace {

// Each case sets the global screen scale, has one rectangle written into the fixture's list and
// compares the packed words with values worked out by hand.
struct OverlayDraw : ::testing::Test {
    DisplayListCommand list[256] = {};
    void SetUp() override {
        port_map_game_ram();
        overlay_screenScaleX = overlay_screenScaleY = 1.0f;
    }
    // The scales are globals that outlive the fixture, and the last case leaves them at 2 x 1.5.
    void TearDown() override { overlay_screenScaleX = overlay_screenScaleY = 1.0f; }
};

TEST_F(OverlayDraw, TexRectWords) {
    struct Case {
        // Corners are in quarter pixels, s and t in 1/32 texel, the steps in 1/1024 texel per
        // pixel.
        s32 x0, y0, x1, y1, s, t, dsdx, dtdy;
        float scale;
        u32 w0, w1, st, steps;
    } cases[] = {
        {400, 80, 528, 208, 0, 0, 1024, 1024, 1.0f, 0xE4000000u | 528u << 12 | 208u, 400u << 12 | 80u, 0u, 0x04000400u},
        // Two texels cut off at the left: s + 64; above: t + 32 x 4 / 2.
        {-8, -4, 120, 124, 0, 0, 1024, 2048, 1.0f, 0xE4000000u | 120u << 12 | 124u, 0u, 64u << 16 | 64u, 0x04000800u},
        // Screen scale 2 x 1.5: corners scaled, steps divided.
        {100, 100, 200, 200, 5, 6, 1024, 1024, 2.0f, 0xE4000000u | 400u << 12 | 300u, 200u << 12 | 150u,
         5u << 16 | 6u, 512u << 16 | 682u},
    };
    for (const Case& c : cases) {
        overlay_screenScaleX = c.scale;
        // A case stores only the horizontal scale; any but 1.0 pairs with 1.5 vertically.
        overlay_screenScaleY = c.scale == 1.0f ? 1.0f : 1.5f;
        DisplayListCommand* end = overlay_emitTexRect(list, c.x0, c.y0, c.x1, c.y1, 0, c.s, c.t, c.dsdx, c.dtdy);
        // The list is not cleared between cases, so a shorter result would leave old words to
        // compare.
        ASSERT_EQ(end - list, 3);
        EXPECT_EQ(list[0].w0, c.w0);
        EXPECT_EQ(list[0].w1, c.w1);
        EXPECT_EQ(list[1].w1, c.st);
        // 1024 / 1.5 = 682.67 is cut to 682, not rounded.
        EXPECT_EQ(list[2].w1, c.steps);
    }
}

}  // namespace
