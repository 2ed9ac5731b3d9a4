// The whole game program, headless, on the builder level with the player's
// Character standing in a cutscene zone: the zone starts the level's
// cutscene 0 as the level comes in, and the cutscene's fade from black shows
// in the screenshots, the same in two runs.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/headless.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"

namespace {

const uint32_t kStreamOffset = 0x100000;  // the packed game data

CutKey action(uint8_t delay, int16_t op, uint8_t a2 = 0, uint8_t a3 = 0, int16_t a4 = 0) {
    return {5, delay, op, a2, a3, a4};
}
CutKey mark(int16_t time) { return {0, 0, time, 0, 0, 0}; }

enum : int16_t { kFadeAt = 20, kFadeTicks = 30, kCutsceneEnd = 60 };

// Cutscene 0: one free actor; a fade in from black (colour 0) from time
// kFadeAt over kFadeTicks, which the start shows as black at once.
std::vector<uint8_t> fade_cutscene() {
    CutColumn c;
    c.kind = 4;
    c.path = {{0, 0, 0, 0}};
    c.events = {mark(kFadeAt), action(kFadeTicks, 1, 0, 0, 1), action(0, 1, 1)};
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

std::string fade_cart(const std::string& dir, bool withCutscene) {
    std::string path = dir + (withCutscene ? "/fade.z64" : "/plain.z64");
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.playerCharacter = true;
    if (withCutscene) {
        options.extraPlacements = headless_cutscene_zone();
        options.cutscenes = {fade_cutscene()};
    }
    cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
    cart_close(&cart);
    return path;
}

size_t count_black(const std::vector<uint32_t>& px) {
    size_t n = 0;
    for (uint32_t p : px) n += p == 0;
    return n;
}

}  // namespace

// The cutscene starts in the level load's first zone pass and shows the
// screen black at once; from cutscene time kFadeAt (frame 10 at 2 ticks a
// frame) it fades in over kFadeTicks, so the first frames are wholly black,
// frame 20 shows the picture dimmed and frames 40 and 60 the level's own
// colours (its gradient sky, its ground) with no black pixel. The same
// level without the zone is not black at frame 3.
TEST(HeadlessFade, TheLevelsCutsceneFadesInFromBlackTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_fade_" + std::to_string(getpid()));
    std::string path = fade_cart(dir, true), plain = fade_cart(dir, false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plain.empty());
    const std::vector<int> frames = {3, 8, 20, 40, 60};
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, frames, 130);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (size_t i = 0; i < frames.size(); i++) ASSERT_FALSE(r.shots[i].empty()) << frames[i];
    }
    const std::vector<std::vector<uint32_t>>& a = runs[0].shots;
    const size_t all = 320 * 240;
    EXPECT_EQ(count_black(a[0]), all);
    EXPECT_EQ(count_black(a[1]), all);
    // Half way: not black, but darker than the same spot once the fade is done.
    EXPECT_LT(count_black(a[2]), all / 100);
    const uint32_t dim = a[2][10 * 320 + 160], lit = a[3][10 * 320 + 160];
    EXPECT_NE(dim, 0u);
    for (int shift : {0, 8, 16}) EXPECT_LT(dim >> shift & 0xFF, lit >> shift & 0xFF) << shift;
    for (size_t i : {3, 4}) {
        EXPECT_EQ(count_black(a[i]), 0u) << frames[i];
        // The sky at the top: blue above red and green, and bright.
        const uint32_t sky = a[i][10 * 320 + 160];
        EXPECT_GT(sky & 0xFF, 0xC0u) << frames[i];
        EXPECT_GT(sky & 0xFF, sky >> 16) << frames[i];
    }
    for (size_t i = 0; i < frames.size(); i++) EXPECT_TRUE(a[i] == runs[1].shots[i]) << frames[i];

    HeadlessShots base = headless_run_shots(plain, dir, {3}, 20);
    ASSERT_EQ(base.status, 0) << base.err;
    ASSERT_FALSE(base.shots[0].empty());
    EXPECT_LT(count_black(base.shots[0]), all / 100);
    unlink(path.c_str());
    unlink(plain.c_str());
}
