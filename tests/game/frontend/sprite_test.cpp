// Sprites: the load commands of a picture and the rectangle of a placed
// sprite, against words packed by hand.
#include <gtest/gtest.h>

#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/frontend/sprite.h"
#include "port_ram.h"

namespace {

struct Sprite : ::testing::Test {
    alignas(8) View views[1] = {};
    DisplayListCommand list[64] = {};
    SpriteParams params = {};

    void SetUp() override {
        port_map_game_ram();
        view_views = views;
        view_recordCount = 1;
        playerCountMinusOne = 0;
        game_currentView = 0;
        View& v = views[0];
        v.width = 320, v.height = 240, v.scaleX = v.scaleY = 1.0f;
        v.left = 0, v.top = 0, v.right = 320, v.bottom = 240;
        sprite_modeFlag = 0;
        sprite_source = SpriteSource{0, 32, 32, 0, 3, 0, 0};
        params = SpriteParams{};
        params.scaleX = params.scaleY = 4096;
        params.alpha = 200;
        game_frameTicks = 1;
    }
    void TearDown() override { view_views = nullptr; }
};

TEST_F(Sprite, LoadOfA32By32Rgba32Picture) {
    SpriteSource source = {5000, 32, 32, 0, 3, 0, 0};
    DisplayListCommand* end = sprite_emit(list, &source, 0, 0, 0, 0, 2, 256, 256, 3);
    ASSERT_EQ(end - list, 6);
    EXPECT_EQ(list[1].w0, 0xFD180000u);
    EXPECT_EQ(list[2].w0, 0xF5180000u);
    EXPECT_EQ(list[2].w1, 0x07000000u);
    EXPECT_EQ(list[3].w1, 0x073FF000u);  // 1024 texels
    EXPECT_EQ(list[4].w0, 0xF5181000u);  // 16 words a line
    EXPECT_EQ(list[4].w1, 0x00094250u);  // clamped, masks 5
    // The picture sits at texel 256, 256 of the tile: 1024..1148 in 10.2.
    EXPECT_EQ(list[5].w0, 0xF2000000u | 1024u << 12 | 1024u);
    EXPECT_EQ(list[5].w1, 1148u << 12 | 1148u);
}

// A picture loaded at a texture-memory line other than 0: the load tile and
// the render tile both start there, so the load does not overwrite what the
// lines before it hold.
TEST_F(Sprite, TheLoadTileStartsAtTheLineAsTheRenderTileDoes) {
    SpriteSource source = {5000, 16, 16, 0, 2, 0, 0};  // 16-bit, 512 bytes: 64 lines
    DisplayListCommand* end = sprite_emit(list, &source, 0x40, 1, 0, 0, 0, 0, 0, 3);
    ASSERT_EQ(end - list, 6);
    EXPECT_EQ(list[2].w0 & 0xFF0001FFu, 0xF5000040u);
    EXPECT_EQ(list[2].w1, 0x07000000u);
    EXPECT_EQ(list[4].w0 & 0xFF0001FFu, 0xF5000040u);
    EXPECT_EQ(list[4].w1 >> 24, 1u);
}

TEST_F(Sprite, PlacedRectangles) {
    struct Case {
        const char* name;
        float x, y;
        u8 flags;
        u32 lr, ul, st, steps;
    } cases[] = {
        // 32 x 32 at (100, 100): corners (84, 84) and (115, 115), s and t
        // 8192 plus the one-texel fraction term 32.
        {"plain", 100, 100, 0, 336u << 12 | 336u, 460u << 12 | 460u, 8224u << 16 | 8224u, 0x04000400u},
        // Mirrored: s from (32 + 255) x 32 = 9184, negative step.
        {"mirror x", 100, 100, 1, 336u << 12 | 336u, 460u << 12 | 460u, 9184u << 16 | 8224u, 0xFC000400u},
        {"mirror y", 100, 100, 2, 336u << 12 | 336u, 460u << 12 | 460u, 8224u << 16 | (9184u - 32u), 0x0400FC00u},
        // Left at -2 pixels (x0 = -8 quarter pixels): s moves on by 64.
        {"clipped", 14, 100, 0, 0u << 12 | 336u, 116u << 12 | 460u, (8224u + 64u) << 16 | 8224u, 0x04000400u},
    };
    for (const Case& c : cases) {
        params.flags = c.flags;
        DisplayListCommand* end = sprite_drawCentred(list, &params, c.x, c.y);
        ASSERT_EQ(end - list, 4) << c.name;
        EXPECT_EQ(list[0].w0, 0xFA000100u) << c.name;
        EXPECT_EQ(list[0].w1 & 0xFF, 200u) << c.name;
        EXPECT_EQ(list[1].w0, 0xE4000000u | c.ul) << c.name;
        EXPECT_EQ(list[1].w1, c.lr) << c.name;
        EXPECT_EQ(list[2].w1, c.st) << c.name;
        EXPECT_EQ(list[3].w1, c.steps) << c.name;
    }
}

TEST_F(Sprite, TinyScaleAndOffScreenDrawNothing) {
    // A scale of 1/8192 would divide by (int) 0.5.
    views[0].scaleX = 0.0001f;
    EXPECT_EQ(sprite_drawCentred(list, &params, 100, 100), list);
    views[0].scaleX = 1.0f;
    params.scaleX = 0;
    EXPECT_EQ(sprite_drawCentred(list, &params, 100, 100), list);
    params.scaleX = 4096;
    EXPECT_EQ(sprite_drawCentred(list, &params, 400, 100), list);
    // Under two pixels wide: two pixels.
    params.scaleX = 64;
    DisplayListCommand* end = sprite_drawCentred(list, &params, 100, 100);
    ASSERT_EQ(end - list, 4);
    EXPECT_EQ((list[1].w0 >> 12 & 0xFFF) - (list[1].w1 >> 12 & 0xFFF), 4u);
}

}  // namespace
