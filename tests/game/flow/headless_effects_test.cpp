// The whole game program, headless, on the builder level with the player's
// Character standing in a cutscene zone: the level's cutscene 0, started as
// the level comes in, makes a flat effect (event 32) and a puff stream
// particle system (event 54) on the player's character. The pictures are
// the same in two runs; the memory dump holds both effect objects, the flat
// effect growing and ageing. (The flat effects' shared image is not among
// the game data the builder knows, so the square draws without a texture.)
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

CutKey action(uint8_t delay, int16_t op, uint8_t a2 = 0, uint8_t a3 = 0, int16_t a4 = 0) {
    return {5, delay, op, a2, a3, a4};
}
CutKey mark(int16_t time) { return {0, 0, time, 0, 0, 0}; }

enum : int16_t { kEffectsAt = 4, kCutsceneEnd = 200 };

// Cutscene 0: one character column (the player's character); at kEffectsAt a
// flat effect at its position (with `flat`) and a puff stream on it.
std::vector<uint8_t> effects_cutscene(bool flat) {
    std::vector<CutKey> events = {mark(kEffectsAt), action(0, 54)};
    if (flat) events.push_back(action(0, 32));
    return headless_player_cutscene(events, kCutsceneEnd);
}

std::string effects_cart(const std::string& dir, bool flat) {
    std::string path = dir + (flat ? "/flat.z64" : "/plain.z64");
    return headless_cutscene_cart(path, effects_cutscene(flat), CartLevelOptions()) ? path : "";
}

typedef HeadlessRamDump RamDump;

}  // namespace

TEST(HeadlessEffects, TheLevelsCutsceneStartsAFlatEffectAndAParticleSystemTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_effects_" + std::to_string(getpid()));
    std::string path = effects_cart(dir, true), plain = effects_cart(dir, false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plain.empty());
    const std::vector<int> frames = {2, 8, 14};
    const int kDump = 8;
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, frames, 40, {{"PORT_RAMDUMP", std::to_string(kDump)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (size_t i = 0; i < frames.size(); i++) ASSERT_FALSE(r.shots[i].empty()) << frames[i];
        for (const char* gone : {"flatfx_create", "psys_createSet3", "psys_create"})
            EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
    }
    HeadlessShots base = headless_run_shots(plain, dir, frames, 40);
    ASSERT_EQ(base.status, 0) << base.err;
    for (size_t i = 0; i < frames.size(); i++) {
        ASSERT_FALSE(base.shots[i].empty()) << frames[i];
        EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << frames[i];
    }
    // Before the cutscene's effects the two levels look the same.
    EXPECT_TRUE(runs[0].shots[0] == base.shots[0]);
    // The memory dump: a flat effect in kind 4's list 0, a puff stream
    // (class 4, capacity 11 of preset 0) in kind 34's list 1.
    const std::string bin = tamsel_port_path();
    uint32_t lists = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "object_lists", &lists));
    RamDump dump;
    ASSERT_TRUE(dump.load(dir, kDump));
    const uint32_t kKinds = 104;
    int flats = 0, streams = 0;
    for (uint32_t o = dump.word(lists + 4 * 4); o != 0; o = dump.word(o + 8)) {
        // Made at cutscene time kEffectsAt with growth 4 and life 50, and
        // updated since: grown and ageing.
        const uint32_t sizeWord = dump.word(o + 156);
        const int16_t halfSize = (int16_t)(sizeWord >> 16);
        EXPECT_GT(halfSize, 1);
        EXPECT_EQ((halfSize - 1) % 4, 0);
        EXPECT_LT(dump.byte(o + 146), 50u);
        EXPECT_EQ(dump.byte(o + 147), 50u);
        flats++;
    }
    for (uint32_t o = dump.word(lists + 4 * (kKinds + 34)); o != 0; o = dump.word(o + 8)) {
        EXPECT_EQ(dump.word(o + 32), 4u);
        EXPECT_EQ(dump.byte(o + 37), 11u);
        streams++;
    }
    EXPECT_EQ(flats, 1);
    EXPECT_EQ(streams, 1);
    unlink(path.c_str());
    unlink(plain.c_str());
}
