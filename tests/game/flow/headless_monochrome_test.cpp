// The whole game program, headless, on the builder level with the player's
// Character standing in a cutscene zone: the level's cutscene 0 starts a
// timed monochrome colour frame-buffer effect (event 5/101, a3 = 11). The
// scheduler applies it to each finished frame buffer before the swap, so the
// frame buffers in the memory dump hold pixels whose red, green and blue are
// equal; the same level without the event keeps its colours.
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kWidth = 292, kHeight = 216;

enum : int16_t { kEffectAt = 4, kCutsceneEnd = 400 };

CutKey action(uint8_t delay, int16_t op, uint8_t a2 = 0, uint8_t a3 = 0, int16_t a4 = 0) {
    return {5, delay, op, a2, a3, a4};
}
CutKey mark(int16_t time) { return {0, 0, time, 0, 0, 0}; }

// Cutscene 0: the player's character; at kEffectAt the monochrome preset,
// lasting to the cutscene's end (no closing key), with `mono`.
std::vector<uint8_t> mono_cutscene(bool mono) {
    std::vector<CutKey> events = {mark(kEffectAt)};
    if (mono) events.push_back(action(0, 101, 0, 11));
    return headless_player_cutscene(events, kCutsceneEnd);
}

std::string mono_cart(const std::string& dir, bool mono) {
    std::string path = dir + (mono ? "/mono.z64" : "/colour.z64");
    return headless_cutscene_cart(path, mono_cutscene(mono), CartLevelOptions()) ? path : "";
}

struct Picture {
    int grey = 0, coloured = 0;  // checked pixels with equal and unequal channels
    std::set<uint16_t> values;
};

// Every 5th pixel of every 3rd row of one frame buffer (RGBA5551, big-endian).
Picture read_picture(const HeadlessRamDump& dump, uint32_t address) {
    Picture p;
    std::vector<uint8_t> b = dump.bytes(address, kWidth * kHeight * 2);
    for (uint32_t y = 0; y < kHeight; y += 3)
        for (uint32_t x = 2; x < kWidth - 2; x += 5) {
            const uint8_t* px = &b[(y * kWidth + x) * 2];
            uint16_t v = (uint16_t)(px[0] << 8 | px[1]);
            uint16_t r = v >> 11, g = (v >> 6) & 31, bl = (v >> 1) & 31;
            (r == g && g == bl ? p.grey : p.coloured)++;
            p.values.insert(v);
        }
    return p;
}

}  // namespace

TEST(HeadlessMonochrome, TheCutscenesMonochromeEffectLeavesGreyFrameBuffersInRam) {
    std::string dir = test_tmp_dir("headless_mono_" + std::to_string(getpid()));
    std::string mono = mono_cart(dir, true), colour = mono_cart(dir, false);
    ASSERT_FALSE(mono.empty());
    ASSERT_FALSE(colour.empty());
    const int kDump = 12;
    const std::string bin = tamsel_port_path();
    uint32_t buffers = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "video_frameBuffers", &buffers));
    Picture pictures[2][2];  // [mono run?][frame buffer]
    for (int run = 0; run < 2; run++) {
        HeadlessShots r = headless_run_shots(run ? mono : colour, dir, {kDump}, 40,
                                             {{"PORT_RAMDUMP", std::to_string(kDump)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        for (const char* gone : {"colourfb_applyToFrameBuffer", "colourfb_reset", "colourfb_createPreset",
                                 "screenfx_playerDeathEffect"})
            EXPECT_EQ(r.err.find(std::string("skipped: ") + gone + "\n"), std::string::npos) << gone;
        HeadlessRamDump dump;
        ASSERT_TRUE(dump.load(dir, kDump, true));
        for (int i = 0; i < 2; i++) {
            uint32_t fb = dump.word(buffers + 4 * i);
            ASSERT_TRUE(dump.has(fb, kWidth * kHeight * 2)) << std::hex << fb;
            pictures[run][i] = read_picture(dump, fb);
        }
    }
    // Without the effect the level's picture has coloured pixels; with it
    // both frame buffers (each applied to as it was finished) are grey, and
    // still a picture, not a blank.
    EXPECT_GT(pictures[0][0].coloured + pictures[0][1].coloured, 0);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(pictures[1][i].coloured, 0) << "frame buffer " << i;
        EXPECT_GT(pictures[1][i].values.size(), 1u) << "frame buffer " << i;
    }
    unlink(mono.c_str());
    unlink(colour.c_str());
}
