// The whole game program, headless, on a builder cartridge that packs every
// texture as the game does: the start-up walk finds their packed sizes, and
// the room's ground and walls, which name one of those textures, are drawn
// with it (its red left half and blue right half). With texture 0 damaged
// the walk refuses the table, says so once, and the texture is not drawn.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data
const char kNotFound[] = "[rom] the textures' packed sizes were not found";

std::string walk_cart(const std::string& dir, uint32_t block_address, bool damaged) {
    std::string path = dir + (damaged ? "/texture_walk_damaged.z64" : "/texture_walk.z64");
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    std::vector<std::vector<uint8_t>> images = cart_all_textures();
    if (damaged) images[0][7] ^= 0xFF;  // texture 0's stored block: its length no longer checks
    cart_put_all_textures(&cart, images);
    CartLevelOptions options;
    cart_put_level_assets(&cart, cart_drawn_scene_block(block_address, false, CART_ALL_TEXTURE_DRAWN), options);
    cart_close(&cart);
    return path;
}

// Pixels of the texture's red and of its blue (either shaded or not).
void count_texture_colours(const std::vector<uint32_t>& shot, size_t* red, size_t* blue) {
    *red = *blue = 0;
    for (uint32_t p : shot) {
        uint32_t r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if (g < 16 && b < 16 && r > 48) ++*red;
        if (g < 16 && r < 16 && b > 48) ++*blue;
    }
}

}  // namespace

TEST(HeadlessTextures, TheGroundIsDrawnWithATextureTheWalkFound) {
    std::string dir = test_tmp_dir("headless_texture_walk_" + std::to_string(getpid()));
    std::string path = walk_cart(dir, 0, false);
    ASSERT_FALSE(path.empty());
    HeadlessShots probe = headless_run_shots(path, dir, {99}, 6, headless_drawn_probe_env());
    ASSERT_EQ(probe.status, 0) << probe.err;
    uint32_t block = headless_drawn_block_address(probe.err);
    ASSERT_NE(block, 0u) << probe.err;

    // A player's run: nothing is skipped.
    const std::vector<EnvChange> playing = {{"PORT_SOFT_STUBS", "", true}};
    path = walk_cart(dir, block, false);
    HeadlessShots run = headless_run_shots(path, dir, {15}, 30, playing);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find(kNotFound), std::string::npos) << run.err;
    ASSERT_FALSE(run.shots[0].empty());
    size_t red = 0, blue = 0;
    count_texture_colours(run.shots[0], &red, &blue);
    EXPECT_GT(red, 5000u);
    EXPECT_GT(blue, 5000u);

    std::string damagedPath = walk_cart(dir, block, true);
    HeadlessShots refused = headless_run_shots(damagedPath, dir, {15}, 30, playing);
    ASSERT_EQ(refused.status, 0) << refused.err;
    EXPECT_NE(refused.err.find(std::string(kNotFound) + ": texture 0 at ROM offset 0x1A37E0 does not decode; no "
                                                        "texture is drawn\n"),
              std::string::npos)
        << refused.err;
    ASSERT_FALSE(refused.shots[0].empty());
    count_texture_colours(refused.shots[0], &red, &blue);
    EXPECT_EQ(red + blue, 0u);

    unlink(path.c_str());
    unlink(damagedPath.c_str());
    rmdir(dir.c_str());
}
