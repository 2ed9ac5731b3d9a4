// The whole game program, headless, on the builder level drawn under its
// plain sky: the backdrop is the level's clear colour over the whole view,
// and the room's ground is drawn over it, the same in two runs.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

std::string plain_sky_cart(const std::string& dir, uint32_t block_address) {
    std::string path = dir + "/plain_sky.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.skyKind = 0;
    cart_put_level_assets(&cart, cart_drawn_scene_block(block_address), options);
    cart_close(&cart);
    return path;
}

// A colour channel through the 5-bit fill colour and back to 8 bits.
uint32_t through_fill(uint32_t c) { return (c >> 3) << 3 | (c >> 3) >> 2; }

}  // namespace

TEST(HeadlessSky, ThePlainSkyFillsTheViewWithTheLevelsClearColour) {
    std::string dir = test_tmp_dir("headless_sky_" + std::to_string(getpid()));
    std::string path = plain_sky_cart(dir, 0);
    ASSERT_FALSE(path.empty());
    HeadlessShots probe = headless_run_shots(path, dir, {99}, 6, headless_drawn_probe_env());
    ASSERT_EQ(probe.status, 0) << probe.err;
    uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << probe.err;
    path = plain_sky_cart(dir, block);
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, {15}, 40);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        ASSERT_FALSE(r.shots[0].empty());
    }
    const std::vector<uint32_t>& px = runs[0].shots[0];
    EXPECT_TRUE(px == runs[1].shots[0]);
    const uint32_t clear = through_fill(CART_LEVEL_FILL_RED) << 16 | through_fill(CART_LEVEL_FILL_GREEN) << 8 |
                           through_fill(CART_LEVEL_FILL_BLUE);
    // Above the walls, where the gradient sky shows its rows in the other
    // test.
    for (int x : {150, 168}) EXPECT_EQ(px[x], clear) << x;
    EXPECT_EQ(px[20 * 320 + 168], clear);
    // The room is drawn over it as under the gradient sky.
    EXPECT_EQ(px[220 * 320 + 120], 0x40C040u);
    EXPECT_EQ(px[184 * 320 + 268], 0x400000u);
    EXPECT_EQ(px[84 * 320 + 180], 0xFF0000u);
    unlink(path.c_str());
}
