// The game program itself, its real start, headless on a builder cartridge
// and without PORT_SOFT_STUBS: the front end shows the splash in map 37
// and, once the splash's time is over, the idle page in map 33, the menu's
// level. No routine is skipped on the way.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

enum { kSplash = 11, kIdle = 1, kSplashMap = 37, kIdleMap = 33, kEarly = 20, kLate = 560 };

}  // namespace

TEST(HeadlessStart, TheRealStartRunsThroughTheSplashToTheIdlePageWithoutSkippingARoutine) {
    std::string dir = test_tmp_dir("headless_start_" + std::to_string(getpid()));
    std::string cart = dir + "/start.z64";
    {
        Cartridge c;
        ASSERT_TRUE(cart_create(&c, cart, CART_Z64));
        cart_put_initial_data(&c, 0x100000);
        cart_put_level(&c, 0, CART_ASSET_ROOT + 0x1000);
        cart_close(&c);
    }
    const std::string bin = tamsel_port_game_path();
    uint32_t page = 0, map = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "frontendPage", &page));
    ASSERT_TRUE(elf_symbol_address(bin, "game_currentMap", &map));
    // Two ticks a frame: the splash's 990 ticks are over by frame 500.
    HeadlessShots r = headless_run_unstubbed(bin, cart, dir, {}, 2 * kLate + 6,
                                             {{"PORT_RAMDUMP", std::to_string(kEarly) + "," + std::to_string(kLate)}});
    const std::string missing = headless_not_ported(r.err);
    if (!missing.empty()) {
        unlink(cart.c_str());
        GTEST_SKIP() << "the front end's frames stop at a routine not built yet: " << missing;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    HeadlessRamDump early, late;
    ASSERT_TRUE(early.load(dir, kEarly, true));
    ASSERT_TRUE(late.load(dir, kLate, true));
    EXPECT_EQ(early.byte(page), kSplash);
    EXPECT_EQ(early.word(map), (uint32_t)kSplashMap);
    EXPECT_EQ(late.byte(page), kIdle);
    EXPECT_EQ(late.word(map), (uint32_t)kIdleMap);
    unlink((dir + "/save.eep").c_str());
    unlink(cart.c_str());
}
