// The motion trail's switch and its command sequences, and the blur against
// a per-pixel model of its rule.
#include <cstring>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "game/core/fbcopy.h"
#include "game/core/heap.h"
#include "game/core/video.h"
#include "game/flow/frame_state.h"
#include "game/flow/lifecycle.h"
#include "port.h"
#include "game/frontend/font.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/menu_overlay.h"
#include "game/frontend/overlay_screens.h"
#include "game/frontend/text.h"
#include "gfx/gfx_frame.h"
#include "port_ram.h"
#include "support/game_run.h"

namespace {

const s32 W = 292, H = 216;

class FbCopy : public ::testing::Test {
protected:
    void SetUp() override {
        game_test_fresh_heap();
        video_screenWidth = W;
        video_screenHeight = H;
        fbcopy_alpha = fbcopy_pass = 0;
        fbcopy_buffer = nullptr;
        game_currentMap = 20;
        overlay_activeScreen = 0;
    }
};

u16 be(u16 v) { return (u16)(v >> 8 | v << 8); }

TEST_F(FbCopy, BlurFollowsItsRuleOnEveryPixel) {
    std::vector<u16> image(W * H + 8, 0xA5A5), native(W * H);
    srand(7);
    for (s32 i = 0; i < W * H; i++) native[i] = (u16)rand(), image[i] = be(native[i]);
    // A row of one colour keeps it except for the halvings' rounding.
    for (s32 x = 0; x < W; x++) native[5 * W + x] = (u16)(21 << 11 | 10 << 6 | 31 << 1), image[5 * W + x] = be(native[5 * W + x]);
    fbcopy_blurFrame(image.data());
    for (s32 y = 0; y < H; y++)
        for (s32 x = 0; x < W; x++) {
            u16 c = native[y * W + x], want = c;
            if (x >= 2 && x <= W - 2) {
                u16 l = native[y * W + x - 1], r = native[y * W + x + 1];
                want = 1;
                for (int s : {1, 6, 11}) {
                    u32 v = (((c >> s) & 31) + ((l >> s) & 31) / 2 + ((r >> s) & 31) / 2) / 2;
                    want |= (u16)(v << s);
                }
            }
            ASSERT_EQ(be(image[y * W + x]), want) << x << "," << y;
        }
    EXPECT_EQ(be(image[5 * W + 10]), (u16)(20 << 11 | 10 << 6 | 30 << 1 | 1));  // red: (21 + 10 + 10) / 2 = 20
    for (int i = 0; i < 8; i++) EXPECT_EQ(image[W * H + i], 0xA5A5);  // fence
}

TEST_F(FbCopy, TheSwitchKeepsOrReleasesTheCopy) {
    fbcopy_setMode(210, 2);
    EXPECT_EQ(fbcopy_alpha, 210);
    EXPECT_EQ(fbcopy_pass, 2);
    DisplayListCommand list[4096];
    DisplayListCommand* end = fbcopy_draw(list);
    ASSERT_NE(fbcopy_buffer, nullptr);
    u16* first = fbcopy_buffer;
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)first - HEAP_HEADER_SIZE), (u32)HEAP_TAG_LEVEL);
    // The first frame only saves the picture: no blended strips.
    EXPECT_EQ(list[0].w0, 0xE7000000u);
    EXPECT_EQ(list[1].w0, 0xFF100000u | (W - 1));
    EXPECT_EQ(list[1].w1, (u32)(uintptr_t)first);
    EXPECT_EQ(end[-1].w0, 0xFF100000u | (W - 1));  // drawing goes back to the frame buffer

    fbcopy_setMode(0, 2);
    EXPECT_EQ(fbcopy_alpha, 0);
    EXPECT_EQ(fbcopy_pass, 0);
    EXPECT_EQ(fbcopy_buffer, nullptr);
    EXPECT_EQ(heap_blockTag((u32)(uintptr_t)first - HEAP_HEADER_SIZE), 3u);
    EXPECT_EQ(fbcopy_draw(list), list);
    // On again before the old copy is freed: a new one.
    fbcopy_setMode(100, 1);
    fbcopy_draw(list);
    EXPECT_NE(fbcopy_buffer, nullptr);
    EXPECT_NE(fbcopy_buffer, first);
    // The second frame blends the copy first.
    end = fbcopy_draw(list);
    EXPECT_EQ(list[1].w0, 0xFA000000u);
    EXPECT_EQ(list[1].w1, 100u);
    // An active overlay screen hides the trail.
    overlay_activeScreen = 1;
    EXPECT_EQ(fbcopy_draw(list), list);
    overlay_activeScreen = 0;

    // Map 6 without the 8 MB flag ignores the switch.
    game_currentMap = FBCOPY_TRAIL_MAP;
    fbcopy_setMode(0, 0);
    EXPECT_EQ(fbcopy_alpha, 100);
    heap_use8MB = 1;
    fbcopy_setMode(0, 0);
    EXPECT_EQ(fbcopy_alpha, 0);
    heap_use8MB = 0;
}

TEST_F(FbCopy, WithoutRoomTheTrailDoesNothing) {
    // Take every block of 30720 bytes or more.
    while (heap_alloc(30720, HEAP_TAG_LEVEL, 0, 0, HEAP_MODE_NULL) != nullptr) {
    }
    fbcopy_setMode(210, 2);
    DisplayListCommand list[8];
    DisplayListCommand* end = fbcopy_draw(list);
    EXPECT_EQ(fbcopy_buffer, nullptr);
    EXPECT_EQ(end - list, 1);  // the pipe sync alone
}

// Walks the copy's commands like the interpreter: every screen pixel gets
// exactly the image texel at the same place.
TEST_F(FbCopy, TheCopyCoversEveryPixelFromItsOwnTexel) {
    static DisplayListCommand list[8192];
    u8* image = port_ram_ptr(0x80200000u);
    DisplayListCommand* end = fbcopy_drawAsTexture(list, image);
    std::vector<int> hits(W * H, 0);
    u32 timg = 0, tileUls = 0, tileUlt = 0, loadUls = 0, loadUlt = 0, loadLrs = 0, loadLrt = 0;
    int blocks = 0;
    for (DisplayListCommand* c = list; c < end; c++) {
        switch (c->w0 >> 24) {
        case 0xFD: timg = c->w1; break;
        case 0xF4:
            loadUls = (c->w0 >> 12 & 0xFFF) / 4, loadUlt = (c->w0 & 0xFFF) / 4;
            loadLrs = (c->w1 >> 12 & 0xFFF) / 4, loadLrt = (c->w1 & 0xFFF) / 4;
            EXPECT_LE((loadLrs - loadUls + 1) * (loadLrt - loadUlt + 1) * 2, 4096u);
            break;
        case 0xF2: tileUls = (c->w0 >> 12 & 0xFFF) / 4, tileUlt = (c->w0 & 0xFFF) / 4; break;
        case 0xE4: {
            u32 xh = (c->w0 >> 12 & 0xFFF) / 4, yh = (c->w0 & 0xFFF) / 4;
            u32 xl = (c->w1 >> 12 & 0xFFF) / 4, yl = (c->w1 & 0xFFF) / 4;
            u32 s = c[1].w1 >> 16 >> 5, t = (c[1].w1 & 0xFFFF) >> 5;
            EXPECT_EQ(c[2].w1, 0x10000400u);  // 4.0 and 1.0 in copy mode
            EXPECT_EQ(timg, (u32)(uintptr_t)image);
            for (u32 y = yl; y <= yh; y++)
                for (u32 x = xl; x <= xh; x++) {
                    u32 tx = s + (x - xl), ty = t + (y - yl);  // texel in image coordinates
                    ASSERT_TRUE(tx >= tileUls && ty >= tileUlt && tx <= loadLrs && ty <= loadLrt);
                    ASSERT_TRUE(tx >= loadUls && ty >= loadUlt);
                    EXPECT_EQ(tx, x);
                    EXPECT_EQ(ty, y);
                    hits[y * W + x]++;
                }
            blocks++;
            c += 2;
            break;
        }
        }
    }
    EXPECT_EQ(blocks, 14 * 3);  // 13 strips of 16 rows and one of 8; columns 128, 128, 36
    for (s32 i = 0; i < W * H; i++) ASSERT_EQ(hits[i], 1) << i % W << "," << i / W;
    EXPECT_EQ(end[-1].w0, 0xEF080C3Fu);
    EXPECT_EQ(end[-1].w1, 0x0F0A4000u);
}

// The same copy run through the display-list interpreter into a picture in
// game RAM: every pixel takes the texel at its own place. Its rectangles step
// 4.0 texels a pixel, which is one texel a pixel only in copy mode.
TEST_F(FbCopy, TheInterpreterDrawsTheCopyTexelForTexel) {
    enum : u32 { IMAGE = 0x80200000u, TARGET = 0x80240000u, FRAME = 0x80280000u, LIST = 0x802C0000u };
    for (s32 i = 0; i < W * H; i++) {
        u16 texel = (u16)(i * 38 + 1);  // every texel differs from its neighbours and is opaque
        port_ram_ptr(IMAGE)[2 * i] = (u8)(texel >> 8);
        port_ram_ptr(IMAGE)[2 * i + 1] = (u8)texel;
    }
    memset(port_ram_ptr(TARGET), 0, W * H * 2);
    DisplayListCommand* list = (DisplayListCommand*)port_ram_ptr(LIST);
    DisplayListCommand* c = list;
    *c++ = {0xFF100000u | (W - 1), TARGET};      // a picture in RAM (not the frame) as the colour image
    *c++ = {0xED000000u, (u32)(W * 4) << 12 | (u32)(H * 4)};  // scissor: the whole picture
    c = fbcopy_drawAsTexture(c, port_ram_ptr(IMAGE));
    *c++ = {0xDF000000u, 0};
    gfx_run_task(LIST, 1, FRAME);
    s32 wrong = 0, first = -1;
    for (s32 i = 0; i < W * H; i++) {
        if (memcmp(port_ram_ptr(TARGET + 2 * i), port_ram_ptr(IMAGE + 2 * i), 2) == 0) continue;
        wrong++;
        if (first < 0) first = i;
    }
    EXPECT_EQ(wrong, 0) << "first wrong pixel at " << first % W << "," << first / W;
}

}  // namespace
