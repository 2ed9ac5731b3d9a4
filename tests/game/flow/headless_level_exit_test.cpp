// The whole game program, headless, without skipped routines, on a builder
// cartridge of two levels: map 0 runs set-up row 12 (which makes an animated
// texture) and holds a level-exit zone around the player's start point that
// leads to map 1, a level of the same assets without a set-up row. The player
// stands in the zone as the level comes in, the screen fades out and map 1
// loads; there no animated-texture record is left from map 0, whose heap
// blocks went with it. The same in two runs. Until every routine the run
// reaches is built or left out, the first one still to be built stops it and
// the test says so and is skipped.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data
const uint8_t kAnimatedTextureRow = 12;   // the set-up row that makes an animated texture

std::string exit_cart(const std::string& dir) {
    std::string path = dir + "/level_exit.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.playerCharacter = true;
    options.setupRow = kAnimatedTextureRow;
    options.secondMap = true;
    options.extraPlacements = cart_level_exit_zone(CART_SECOND_MAP, 0);
    cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
    cart_close(&cart);
    return path;
}

}  // namespace

TEST(HeadlessLevelExit, TheExitZoneLoadsTheNextLevelWithoutTheLastLevelsTextureAnimation) {
    std::string dir = test_tmp_dir("headless_level_exit_" + std::to_string(getpid()));
    std::string path = exit_cart(dir);
    ASSERT_FALSE(path.empty());
    uint32_t currentMap = 0, animationCount = 0, animations = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "game_currentMap", &currentMap));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "texture_animationCount", &animationCount));
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "texture_animations", &animations));

    const std::vector<int> frames = {2, 45};
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, frames, 130,
                               {{"PORT_SOFT_STUBS", "", true}, {"PORT_RAMDUMP", "2,45"}});
        // The run has no skipped routines: one that another module has still
        // to build stops it (every routine of the levels is built or left out).
        const size_t stop = r.err.find("FATAL: not ported yet: ");
        if (stop != std::string::npos) {
            const std::string line = r.err.substr(stop, r.err.find('\n', stop) - stop);
            GTEST_SKIP() << "stopped by a routine still to be built: " << line;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (size_t i = 0; i < frames.size(); i++) ASSERT_FALSE(r.shots[i].empty()) << frames[i];

        HeadlessRamDump first, later;
        ASSERT_TRUE(first.load(dir, frames[0], true));
        ASSERT_TRUE(later.load(dir, frames[1], true));
        // Map 0 made its animated texture.
        EXPECT_EQ(first.word(currentMap), 0u);
        EXPECT_EQ(first.byte(animationCount), 1u);
        EXPECT_NE(first.word(animations), 0u);
        // The exit led to map 1, which made none and keeps none of map 0's.
        EXPECT_EQ(later.word(currentMap), (uint32_t)CART_SECOND_MAP);
        EXPECT_EQ(later.byte(animationCount), 0u);
        EXPECT_EQ(later.word(animations), 0u);
    }
    for (size_t i = 0; i < frames.size(); i++) EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << frames[i];
    unlink(path.c_str());
}
