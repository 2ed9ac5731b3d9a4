// The whole game program, headless, on the builder level whose table 9 holds
// the HUD's health-piece model (a yellow cube): the player's character comes
// in with health 6, so the health display slides into the upper left corner,
// its six pieces pop in and it holds there. The pieces show at checked
// pixels, the same in two runs; without the model nothing of it shows.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;

std::string hud_cart(const std::string& dir, bool withModel) {
    std::string path = dir + (withModel ? "/hud.z64" : "/plain.z64");
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.playerCharacter = true;
    options.hudPieceModel = withModel;
    cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
    cart_close(&cart);
    return path;
}

size_t count_piece_pixels(const std::vector<uint32_t>& px, int* left, int* top, int* right, int* bottom) {
    size_t n = 0;
    *left = *top = 1000;
    *right = *bottom = -1;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            if (px[y * 320 + x] == CART_HUD_PIECE_COLOUR) {
                n++;
                *left = std::min(*left, x), *right = std::max(*right, x);
                *top = std::min(*top, y), *bottom = std::max(*bottom, y);
            }
    return n;
}

}  // namespace

TEST(HeadlessHud, TheHealthDisplaySlidesInWithSixPiecesTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_hud_" + std::to_string(getpid()));
    std::string path = hud_cart(dir, true), plain = hud_cart(dir, false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plain.empty());
    const std::vector<int> frames = {2, 30, 60};
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, frames, 140);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("skipped: hud_"), std::string::npos) << r.err;
        for (size_t i = 0; i < frames.size(); i++) ASSERT_FALSE(r.shots[i].empty()) << frames[i];
    }
    for (size_t i = 0; i < frames.size(); i++) EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << frames[i];
    // Frame 2: the display is still on its way in from the left, off screen.
    // Frames 30 and 60: in place with all six pieces grown, in the upper
    // left corner, the same picture.
    int l, t, r, b;
    EXPECT_EQ(count_piece_pixels(runs[0].shots[0], &l, &t, &r, &b), 0u);
    for (size_t i : {1, 2}) {
        const std::vector<uint32_t>& px = runs[0].shots[i];
        EXPECT_GT(count_piece_pixels(px, &l, &t, &r, &b), 1000u) << frames[i];
        EXPECT_LT(r, 110) << frames[i];
        EXPECT_LT(b, 50) << frames[i];
        for (auto [x, y] : {std::pair{65, 10}, {40, 20}, {45, 30}, {90, 8}})
            EXPECT_EQ(px[y * 320 + x], CART_HUD_PIECE_COLOUR) << frames[i] << " at " << x << ", " << y;
        EXPECT_NE(px[30 * 320 + 60], CART_HUD_PIECE_COLOUR) << frames[i];
    }
    EXPECT_TRUE(runs[0].shots[1] == runs[0].shots[2]);
    HeadlessShots base = headless_run_shots(plain, dir, {30}, 80);
    ASSERT_EQ(base.status, 0) << base.err;
    ASSERT_FALSE(base.shots[0].empty());
    EXPECT_EQ(count_piece_pixels(base.shots[0], &l, &t, &r, &b), 0u);
    unlink(path.c_str());
    unlink(plain.c_str());
}
