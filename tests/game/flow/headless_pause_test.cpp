// The game program headless on the builder's drawn room with the player's
// Character: a controller script presses START, the game pauses, and the
// paused frames still show the level as it was when the game paused, under
// the pause screen; a second START goes back to play. No routine is
// skipped: the run goes without PORT_SOFT_STUBS.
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

enum { kPressAt = 40, kBefore = 38, kPaused1 = 60, kPaused2 = 90, kLast = 96 };

size_t same_pixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] == b[i];
    return n;
}

// Pixels whose channels differ by at most 24: the held picture is the
// frame's 16-bit copy, blurred four times.
size_t close_pixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) {
        bool close = true;
        for (int shift = 0; shift < 24; shift += 8) {
            int d = (int)(a[i] >> shift & 0xFF) - (int)(b[i] >> shift & 0xFF);
            close = close && d <= 24 && d >= -24;
        }
        n += close;
    }
    return n;
}

size_t distinct_colours(const std::vector<uint32_t>& px) {
    std::vector<uint32_t> seen;
    for (uint32_t p : px) {
        bool known = false;
        for (uint32_t s : seen) known = known || s == p;
        if (!known) seen.push_back(p);
        if (seen.size() > 16) break;
    }
    return seen.size();
}

}  // namespace

// The last frame before the pause and two paused frames: the paused ones
// show the room (many colours, most pixels as before the pause; the pause
// screen covers a part) and the same picture from one paused frame to the
// next; the game's paused flag is set then.
TEST(HeadlessPause, APauseShowsTheLevelUnderThePauseScreen) {
    std::string dir = test_tmp_dir("headless_pause_" + std::to_string(getpid()));
    CartLevelOptions options;
    options.playerCharacter = true;
    std::string cart = headless_level_cart(dir, "pause", options);
    ASSERT_FALSE(cart.empty());
    const std::string script = dir + "/pause.txt";
    {
        FILE* f = fopen(script.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "0 -\n%d START 0 0\n%d - 0 0\n", kPressAt, kPressAt + 4);
        fclose(f);
    }
    uint32_t paused = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "game_paused", &paused));
    HeadlessShots r = headless_run_unstubbed(tamsel_port_path(), cart, dir, {kBefore, kPaused1, kPaused2},
                                             2 * kLast + 6,
                                             {{"PORT_INPUT", script}, {"PORT_RAMDUMP", std::to_string(kPaused2)}});
    const std::string missing = headless_not_ported(r.err);
    if (!missing.empty()) {
        unlink(cart.c_str());
        GTEST_SKIP() << "the level's frames stop at a routine not built yet: " << missing;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
    HeadlessRamDump dump;
    ASSERT_TRUE(dump.load(dir, kPaused2, true));
    EXPECT_EQ(dump.byte(paused), 1);
    ASSERT_EQ(r.shots.size(), 3u);
    for (const std::vector<uint32_t>& s : r.shots) ASSERT_EQ(s.size(), 320u * 240u);
    const std::vector<uint32_t>& before = r.shots[0];
    ASSERT_GT(distinct_colours(before), 4u) << "the room is drawn before the pause";
    for (int i = 1; i < 3; i++) {
        const std::vector<uint32_t>& p = r.shots[i];
        EXPECT_GT(distinct_colours(p), 4u) << "not one flat colour, paused shot " << i;
        EXPECT_GT(close_pixels(p, before), p.size() * 4 / 5) << "the level's pixels are still there, paused shot " << i;
    }
    EXPECT_EQ(same_pixels(r.shots[1], r.shots[2]), r.shots[1].size()) << "the held picture stays";
    unlink(cart.c_str());
}
