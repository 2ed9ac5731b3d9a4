// The game program itself (not the level tests' program without the front
// end's start), headless on a builder cartridge whose level is also the
// front end's maps: the start puts the front end on the splash page in map
// 37; a controller script's A presses skip the splash's two middle stretches,
// so the splash hands over to the idle page in map 33 sooner. The page byte,
// the page timer and the map are read from memory dumps; two runs with the
// script are the same.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;
const int kSplash = 11, kIdle = 1;

struct FrontendAt {
    int page = -1, timer = -1, map = -1;
    bool operator==(const FrontendAt& o) const { return page == o.page && timer == o.timer && map == o.map; }
};

struct Symbols {
    uint32_t page = 0, timer = 0, map = 0;
};

std::string frames_text(const std::vector<int>& frames) {
    std::string s;
    for (int f : frames) s += (s.empty() ? "" : ",") + std::to_string(f);
    return s;
}

// Runs the game program for `retraces` with dumps of `frames` and the
// script (none when empty); the front end's state at each frame.
std::vector<FrontendAt> run_frontend(const std::string& cart, const std::string& dir, const Symbols& s,
                                     const std::vector<int>& frames, int retraces, const std::string& script) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "1"},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", dir + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_RAMDUMP", frames_text(frames)},
                                  {"PORT_OUT", dir},
                                  {"PORT_INPUT", script, script.empty()}};
    ChildResult r = run_child(tamsel_port_game_path(), {cart, std::to_string(retraces)}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    std::vector<FrontendAt> out;
    for (int f : frames) {
        HeadlessRamDump d;
        FrontendAt a;
        if (d.load(dir, f, true)) {
            a.page = d.byte(s.page);
            a.timer = (int)d.word(s.timer);
            a.map = (int)d.word(s.map);
        } else {
            ADD_FAILURE() << "no dump of frame " << f;
        }
        out.push_back(a);
    }
    unlink((dir + "/save.eep").c_str());
    return out;
}

}  // namespace

TEST(HeadlessFrontend, TheStartShowsTheSplashAndAPressesSkipItsMiddleStretchesTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_frontend_" + std::to_string(getpid()));
    std::string cart = dir + "/frontend.z64";
    {
        Cartridge c;
        ASSERT_TRUE(cart_create(&c, cart, CART_Z64));
        cart_put_initial_data(&c, kStreamOffset);
        cart_put_level(&c, 0, CART_ASSET_ROOT + 0x1000);
        cart_close(&c);
    }
    Symbols s;
    const std::string bin = tamsel_port_game_path();
    ASSERT_TRUE(elf_symbol_address(bin, "frontendPage", &s.page));
    ASSERT_TRUE(elf_symbol_address(bin, "frontend_pageTimer", &s.timer));
    ASSERT_TRUE(elf_symbol_address(bin, "game_currentMap", &s.map));

    // Without input: the splash in map 37, its timer counting the ticks.
    std::vector<FrontendAt> plain = run_frontend(cart, dir, s, {20, 120}, 260, "");
    ASSERT_EQ(plain.size(), 2u);
    for (const FrontendAt& a : plain) {
        EXPECT_EQ(a.page, kSplash);
        EXPECT_EQ(a.map, 37);
    }
    const int ticks = (plain[1].timer - plain[0].timer) / 100;  // a frame
    ASSERT_GE(ticks, 1);
    ASSERT_GT(plain[1].timer, plain[0].timer);

    // A at t near 400 jumps to 480; A at t near 650 jumps to 720; the
    // splash ends once t passes 840, 150 ticks sooner than without them.
    // A is held for three frames (the pad read of a frame is taken in the
    // one before); the jumps show a few frames later.
    const int first = 20 + (400 - plain[0].timer) / ticks;
    const int second = first + 3 + (650 - 480) / ticks;
    const int over = second + 3 + (840 - 720) / ticks + 3;
    std::string script = dir + "/skip.txt";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "0 -\n%d A\n%d -\n%d A\n%d -\n", first, first + 3, second, second + 3);
        fclose(f);
    }
    const std::vector<int> frames = {first - 1, first + 6, second + 6, over};
    const int retraces = 2 * (over + 5) * ticks;
    std::vector<FrontendAt> runs[2];
    for (auto& run : runs) run = run_frontend(cart, dir, s, frames, retraces, script);
    EXPECT_TRUE(runs[0] == runs[1]);
    const std::vector<FrontendAt>& r = runs[0];
    ASSERT_EQ(r.size(), frames.size());
    EXPECT_EQ(r[0].page, kSplash);
    EXPECT_LT(r[0].timer, 480);
    EXPECT_GE(r[1].timer, 480);  // jumped
    EXPECT_LE(r[1].timer, 480 + 7 * ticks);
    EXPECT_GE(r[2].timer, 720);
    EXPECT_LE(r[2].timer, 720 + 7 * ticks);
    // Over: the idle page of map 33, its timer started again.
    EXPECT_EQ(r[3].page, kIdle);
    EXPECT_EQ(r[3].map, 33);

    // Without the presses the same frame is still the splash.
    std::vector<FrontendAt> late = run_frontend(cart, dir, s, {over}, retraces, "");
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(late[0].page, kSplash);
    EXPECT_EQ(late[0].map, 37);

    unlink(script.c_str());
    unlink(cart.c_str());
    rmdir(dir.c_str());
}
