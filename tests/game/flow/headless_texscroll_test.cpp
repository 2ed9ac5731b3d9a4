// The whole game program, headless, on the builder level whose descriptor
// names a level effect hook and whose first prop scrolls the texture of the
// room's display list (the scene block it is drawn from): the room's
// checkerboard moves between two frames, the same in two runs, and the
// level's effect update runs as the game's own routine.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

// S rate 8 a tick: the written corner moves half a texel a frame; the
// texture (16 x 16 texels of 4 x 4 squares) is the first of the list.
const uint32_t kScrollParam = 8u << 24;
const uint8_t kEffectHook = 20;   // moves the level's tile origins

std::string scroll_cart(const std::string& dir, uint32_t block_address, uint32_t scroll) {
    std::string path = dir + "/texscroll.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.effectHook = kEffectHook;
    options.scrollParam = scroll;
    cart_put_level_assets(&cart, cart_drawn_scene_block(block_address), options);
    cart_close(&cart);
    return path;
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(HeadlessTexScroll, TheRoomsTextureScrollsBetweenFramesTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_texscroll_" + std::to_string(getpid()));
    std::string path = scroll_cart(dir, 0, kScrollParam);
    ASSERT_FALSE(path.empty());
    HeadlessShots probe = headless_run_shots(path, dir, {99}, 6, headless_drawn_probe_env());
    ASSERT_EQ(probe.status, 0) << probe.err;
    uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << probe.err;

    const std::vector<int> frames = {15, 19};
    HeadlessShots still;
    std::string stillPath = scroll_cart(dir, block, 0);
    still = headless_run_shots(stillPath, dir, frames, 50);
    ASSERT_EQ(still.status, 0) << still.err;
    ASSERT_FALSE(still.shots[0].empty());
    ASSERT_FALSE(still.shots[1].empty());

    path = scroll_cart(dir, block, kScrollParam);
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, frames, 50);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (const char* name : {"levelfx_update", "texscroll_addForObject", "texscroll_reset", "colourslot_reset",
                                 "levelfx_drawHookA", "levelfx_drawHookB"})
            EXPECT_EQ(r.err.find(std::string("skipped: ") + name + "\n"), std::string::npos) << name;
        ASSERT_FALSE(r.shots[0].empty());
        ASSERT_FALSE(r.shots[1].empty());
    }
    EXPECT_TRUE(runs[0].shots[0] == runs[1].shots[0]);
    EXPECT_TRUE(runs[0].shots[1] == runs[1].shots[1]);
    // Without the scroll the two frames are the same picture; with it the
    // room's textured faces have moved.
    EXPECT_EQ(differing(still.shots[0], still.shots[1]), 0u);
    EXPECT_GT(differing(runs[0].shots[0], runs[0].shots[1]), 1000u);
    unlink(path.c_str());
    unlink(stillPath.c_str());
}
