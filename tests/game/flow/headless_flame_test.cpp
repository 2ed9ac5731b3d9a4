// The whole game program, headless, on the builder level with the player's
// Character standing in a cutscene zone: the level's cutscene 0 starts the
// cutscene flame (event 53) on the player's character. The pictures are the
// same in two runs, and the same as the level's without the event before
// it; the memory dump holds the flame thrower (class 3) in kind 34's list 0,
// emitting and drawn (its view's frame block made). The cutscene keeps the
// character standing at its start point, in the eye's view: a character out
// of every view builds no joints, and its flame would end at once. The
// pictures of the flame: HeadlessPictures.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

enum : int16_t { kFlameAt = 4, kCutsceneEnd = 200 };

std::vector<uint8_t> flame_cutscene(bool flame) {
    CutColumn c;
    c.kind = 2;  // the player's character, standing at its start point
    c.refA = 1;
    c.path = {{CART_START_X, -(int16_t)CART_DRAWN_FLOOR, CART_START_Z, 0}};
    c.events = {{0, 0, kFlameAt, 0, 0, 0}};
    if (flame) c.events.push_back({5, 0, 53, 0, 0, 0});
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

std::string flame_cart(const std::string& dir, bool flame) {
    std::string path = dir + (flame ? "/flame.z64" : "/plain.z64");
    return headless_cutscene_cart(path, flame_cutscene(flame), CartLevelOptions()) ? path : "";
}

size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) n += a[i] != b[i];
    return n;
}

}  // namespace

TEST(HeadlessFlame, TheCutscenesFlameIsDrawnOnThePlayersCharacterTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_flame_" + std::to_string(getpid()));
    std::string path = flame_cart(dir, true), plain = flame_cart(dir, false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plain.empty());
    const std::vector<int> frames = {2, 8, 10, 12};
    const int kDump = 8;
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, frames, 40, {{"PORT_RAMDUMP", std::to_string(kDump)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (size_t i = 0; i < frames.size(); i++) ASSERT_FALSE(r.shots[i].empty()) << frames[i];
        for (const char* gone : {"cutsceneflame_start", "flamethrower_create", "flamethrower_emit"})
            EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
    }
    HeadlessShots base = headless_run_shots(plain, dir, frames, 40);
    ASSERT_EQ(base.status, 0) << base.err;
    for (size_t i = 0; i < frames.size(); i++) {
        ASSERT_FALSE(base.shots[i].empty()) << frames[i];
        EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << frames[i];
    }
    // Before the event the two levels look the same.
    EXPECT_EQ(differing(runs[0].shots[0], base.shots[0]), 0u);
    // The memory dump: the flame thrower (class 3, row 1's 24 slots) in kind 34's list 0.
    const std::string bin = tamsel_port_path();
    uint32_t lists = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "object_lists", &lists));
    HeadlessRamDump dump;
    ASSERT_TRUE(dump.load(dir, kDump));
    int flames = 0;
    for (uint32_t o = dump.word(lists + 4 * 34); o != 0; o = dump.word(o + 8)) {
        if (dump.word(o + 32) != 3u) continue;
        EXPECT_EQ(dump.byte(o + 37), 24u);
        EXPECT_GE(dump.byte(o + 44), 2u);  // emitting: enough elements for the ribbon
        EXPECT_EQ(dump.byte(o + 48), 2u);  // behaviour 2
        EXPECT_EQ(dump.byte(o + 49), 2u);  // draw 2
        EXPECT_NE(dump.word(o + 132), 0u);  // view 0's frame block: the ribbon was drawn
        flames++;
    }
    EXPECT_EQ(flames, 1);
    unlink(path.c_str());
    unlink(plain.c_str());
}
