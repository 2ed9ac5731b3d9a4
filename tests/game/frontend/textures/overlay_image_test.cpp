// Pictures from textures: the tiled image, the digit number, the text
// queue's icons and the sprite of parts, with a fake texture store whose
// addresses name the texture ids (missing ids answer 0x80000000).
#include <string.h>

#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/heap.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/frame_draw.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "game/frontend/overlay_draw.h"
#include "game/frontend/sprite.h"
#include "game/frontend/text.h"
#include "port_ram.h"

namespace {

const u32 kTextureBase = 0x80400000;
const u32 kMissing = 7000;  // ids from here on are not available
std::map<s32, u32> g_sizes;   // byte sizes other than 4096

u32 fake_address(s32 id) { return kTextureBase + (u32)id * 0x10; }

}  // namespace

u32 texture_getAddress(s32 id, u32* size, s32, s32) {
    if (id >= (s32)kMissing) return 0x80000000u;
    if (size != nullptr) *size = g_sizes.count(id) ? g_sizes[id] : 4096;
    return fake_address(id);
}

namespace {

struct Pictures : ::testing::Test {
    alignas(8) View views[1] = {};
    DisplayListCommand list[1024] = {};

    void SetUp() override {
        port_map_game_ram();
        heap_setBounds();
        heap_init();
        view_views = views;
        view_recordCount = 1;
        playerCountMinusOne = 0;
        game_currentView = 0;
        View& v = views[0];
        v.width = 320, v.height = 240, v.scaleX = v.scaleY = 1.0f;
        v.left = 0, v.top = 0, v.right = 320, v.bottom = 240;
        game_frameDisplayLists[game_frameParity] = list;
        game_displayListBudget = 1000;
        overlay_screenScaleX = overlay_screenScaleY = 1.0f;
        g_sizes.clear();
        text_resetQueue();
    }
    void TearDown() override {
        text_resetQueue();
        view_views = nullptr;
    }
};

// The loads and rectangles of a list: texture addresses and the rectangles'
// words (first word, second word).
struct Drawn {
    std::vector<u32> textures;
    std::vector<std::pair<u32, u32>> rects;
    std::vector<u32> steps;
};
Drawn drawn(const DisplayListCommand* from, const DisplayListCommand* to) {
    Drawn d;
    for (const DisplayListCommand* c = from; c < to; c++) {
        if (c->w0 >> 24 == 0xFD && c->w0 != 0xFD100000u) d.textures.push_back(c->w1);
        if (c->w0 >> 24 == 0xE4) d.rects.push_back({c->w0, c->w1});
        if (c->w0 >> 24 == 0xF1) d.steps.push_back(c->w1);
    }
    return d;
}
u32 rect_ul(u32 x, u32 y) { return x * 4 << 12 | y * 4; }
u32 rect_lr(u32 x, u32 y) { return 0xE4000000u | x * 4 << 12 | y * 4; }

TEST_F(Pictures, ImageTileSetUpOfA32By32Rgba32Tile) {
    s32 count = 0;
    DisplayListCommand* end = overlay_setImageTile(list, &overlay_sharedImage, &count);
    ASSERT_EQ(end - list, 4);
    EXPECT_EQ(list[0].w0, 0xE7000000u);
    EXPECT_EQ(list[1].w0, 0xF5180000u);
    EXPECT_EQ(list[1].w1, 0x07094250u);
    EXPECT_EQ(list[2].w0, 0xF5181000u);
    EXPECT_EQ(list[2].w1, 0x00094250u);
    EXPECT_EQ(list[3].w0, 0xF2000000u);
    EXPECT_EQ(list[3].w1, 0x0007C07Cu);
    EXPECT_EQ(count, 1024);
}

TEST_F(Pictures, ImageGrids) {
    OverlayImage image = {2000, 256, 32, 32, 0, 3};
    // 2 x 1 tiles centred on (100, 50): from (68, 34), one texture each.
    DisplayListCommand* end = overlay_drawImage(list, &image, 100, 50, 1.0f, 2, 1, 1);
    Drawn d = drawn(list, end);
    EXPECT_EQ(d.textures, (std::vector<u32>{fake_address(2001), fake_address(2002)}));
    ASSERT_EQ(d.rects.size(), 2u);
    EXPECT_EQ(d.rects[0], std::make_pair(rect_lr(100, 66), rect_ul(68, 34)));
    EXPECT_EQ(d.rects[1], std::make_pair(rect_lr(132, 66), rect_ul(100, 34)));
    EXPECT_EQ(end[-1].w0, 0xE7000000u);
    // A negative first tile with scale 0.5: full width, half height.
    end = overlay_drawImage(list, &image, 100, 50, 0.5f, 1, 1, -1);
    d = drawn(list, end);
    EXPECT_EQ(d.textures, (std::vector<u32>{fake_address(2000)}));
    ASSERT_EQ(d.rects.size(), 1u);
    EXPECT_EQ(d.rects[0], std::make_pair(rect_lr(116, 58), rect_ul(84, 42)));
    EXPECT_EQ(d.steps, (std::vector<u32>{0x04000800u}));
    // A texture of 16384 bytes fills both cells of its 1 x 2 column, the
    // second from its second half; the next column takes the next id.
    g_sizes[2000] = 16384;
    end = overlay_drawImage(list, &image, 100, 100, 1.0f, 2, 2, 0);
    d = drawn(list, end);
    EXPECT_EQ(d.textures, (std::vector<u32>{fake_address(2000), fake_address(2000) + 8192,
                                            fake_address(2001), fake_address(2002)}));
    // Missing tiles are left out; nothing at all for no columns.
    image.texture = kMissing;
    end = overlay_drawImage(list, &image, 100, 100, 1.0f, 2, 1, 0);
    EXPECT_EQ(drawn(list, end).rects.size(), 0u);
    EXPECT_EQ(overlay_drawImage(list, &image, 100, 100, 1.0f, 0, 1, 0), list);
}

TEST_F(Pictures, DigitNumbers) {
    struct Case {
        s32 value;
        std::vector<s32> digits;
    } cases[] = {
        {0, {0}},
        {507, {5, 0, 7}},
        {12345678, {9, 9, 9, 9, 9, 9, 9}},  // held at 9999999
        {-3, {0}},
    };
    for (const Case& c : cases) {
        DisplayListCommand* end = overlay_drawDigitNumber(list, 10, 20, c.value);
        Drawn d = drawn(list, end);
        ASSERT_EQ(d.textures.size(), c.digits.size()) << c.value;
        for (size_t i = 0; i < c.digits.size(); i++) {
            EXPECT_EQ(d.textures[i], fake_address(overlay_digitTextures[c.digits[i]])) << c.value;
            u32 x = 10 + 24 * (u32)i;
            EXPECT_EQ(d.rects[i], std::make_pair(rect_lr(x + 32, 52), rect_ul(x, 20))) << c.value;
        }
    }
}

TEST_F(Pictures, TextIcons) {
    // Icon 26 animates with the draw passes.
    std::vector<u32> seen;
    text_drawPasses = 0;
    for (s32 pass = 0; pass < 6; pass++) {
        text_printAt(100, 100, 0, "#", 26);
        DisplayListCommand* end = text_drawQueue(list);
        Drawn d = drawn(list, end);
        ASSERT_EQ(d.textures.size(), 1u);
        seen.push_back(d.textures[0]);
    }
    const u32 base = fake_address(2023);
    // Passes 1 to 6: (pass / 2) mod 10 picks steps 0, 1, 1, 2, 2, 3.
    EXPECT_EQ(seen, (std::vector<u32>{base, base + 0x10, base + 0x10, base + 0x20, base + 0x20, base + 0x30}));

    // Icon 13 pulses over icon 12's picture: both drawn, the record's alpha
    // scaled by (3 t + 63) / 256 for the second.
    game_totalTicks = 16;  // v = 32, t = 32: alpha 200 x 159 / 256 = 124
    text_setColour(1, 2, 3, 200);
    text_printAt(100, 100, 0, "#", 13);
    DisplayListCommand* end = text_drawQueue(list);
    Drawn d = drawn(list, end);
    EXPECT_EQ(d.textures, (std::vector<u32>{fake_address(2003), fake_address(2003) + 0x10,
                                            fake_address(2005), fake_address(2005) + 0x10}));
    std::vector<u32> env;
    for (DisplayListCommand* c = list; c < end; c++)
        if (c->w0 == 0xFB000000u) env.push_back(c->w1);
    EXPECT_EQ(env, (std::vector<u32>{0xFFFFFFC8u, 0xFFFFFF7Cu}));

    // Icon 59 draws 16 x 16 tiles and puts the shared record back.
    text_printAt(100, 100, 0, "#", 59);
    end = text_drawQueue(list);
    d = drawn(list, end);
    ASSERT_EQ(d.rects.size(), 1u);
    EXPECT_EQ(d.rects[0], std::make_pair(rect_lr(108, 108), rect_ul(92, 92)));
    EXPECT_EQ(overlay_sharedImage.width, 32);
    EXPECT_EQ(overlay_sharedImage.texture, (u32)OVERLAY_SHARED_TEXTURE);
    // An icon code past the table draws nothing.
    text_printAt(100, 100, 0, "#", 200);
    end = text_drawQueue(list);
    EXPECT_EQ(drawn(list, end).textures.size(), 0u);
}

TEST_F(Pictures, SpriteOfParts) {
    // 70 x 40 texels of 32 x 32 parts: 3 columns (32, 32, 6), 2 rows (8, 32),
    // at scale 1.0 centred on (100, 100): from (65, 80).
    SpriteInfo info = {3000, 0, 0, 32, 32, 0, 3};
    DisplayListCommand* end = sprite_drawMultipart(list, &info, 70, 40, 4096.0f, 4096.0f, 100, 100, 0, 0, 0, 1);
    Drawn d = drawn(list, end);
    ASSERT_EQ(d.textures.size(), 6u);
    EXPECT_EQ(d.textures[0], fake_address(3006));  // frame 1 of 3 x 2 parts
    EXPECT_EQ(d.textures[5], fake_address(3011));
    ASSERT_EQ(d.rects.size(), 6u);
    EXPECT_EQ(d.rects[0], std::make_pair(rect_lr(97, 88), rect_ul(65, 80)));
    EXPECT_EQ(d.rects[1], std::make_pair(rect_lr(97, 120), rect_ul(65, 88)));
    EXPECT_EQ(d.rects[5], std::make_pair(rect_lr(135, 120), rect_ul(129, 88)));
    EXPECT_EQ(d.steps[0], 0x04000400u);
    // Mirrored horizontally: s from (32 + 255) x 32, negative step.
    end = sprite_drawMultipart(list, &info, 70, 40, 4096.0f, 4096.0f, 100, 100, SPRITE_PARTS_MIRROR_X, 0, 0, 0);
    for (DisplayListCommand* c = list; c < end; c++)
        if (c->w0 == 0xE1000000u) EXPECT_EQ(c->w1 >> 16, 9184u);
    EXPECT_EQ(drawn(list, end).steps[0], 0xFC000400u);
    // No scale, or parts without texels: nothing.
    EXPECT_EQ(sprite_drawMultipart(list, &info, 70, 40, 0.0f, 4096.0f, 100, 100, 0, 0, 0, 0), list);
    info.width = 2;
    EXPECT_EQ(sprite_drawMultipart(list, &info, 70, 40, 4096.0f, 4096.0f, 100, 100, SPRITE_PARTS_BORDERED, 0, 0, 0),
              list);
}

}  // namespace
