// The whole game program, headless, on the builder level whose table 9 holds
// particle model 4 (a magenta cube): the level's cutscene throws a burst of
// coloured model particles (event 43) at the player's character as the
// level comes in. The frames after it show the pieces; two runs give the
// same pictures, and the memory dump holds the live pieces of model 4.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;
const uint8_t kPlayerId = 1;
enum : int16_t { kBurstAt = 4, kCutsceneEnd = 200 };

std::vector<uint8_t> burst_cutscene() {
    CutColumn c;
    c.kind = 2;  // the player's character
    c.refA = kPlayerId;
    c.path = {{0, 0, 0, 0}};
    c.events = {{0, 0, kBurstAt, 0, 0, 0}, {5, 0, 43, 0, 0, 0}};
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

std::string burst_cart(const std::string& dir, bool burst) {
    std::string path = dir + (burst ? "/burst.z64" : "/plain.z64");
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.playerCharacter = true;
    options.particleModels = true;
    options.extraPlacements = headless_cutscene_zone();
    if (burst) options.cutscenes = {burst_cutscene()};
    cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
    cart_close(&cart);
    return path;
}

int magenta(const std::vector<uint32_t>& shot) {
    int n = 0;
    for (uint32_t p : shot) {
        const uint32_t r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
        if (r >= 200 && g <= 60 && b >= 200) n++;
    }
    return n;
}

}  // namespace

TEST(HeadlessParticles, ACutsceneBurstOfModelParticlesShowsTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_particles_" + std::to_string(getpid()));
    std::string path = burst_cart(dir, true), plain = burst_cart(dir, false);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(plain.empty());
    const std::vector<int> frames = {2, 8, 12};
    const int kDump = 8;
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, frames, 30, {{"PORT_RAMDUMP", std::to_string(kDump)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("skipped: burst_colouredModelParticles"), std::string::npos);
        for (size_t i = 0; i < frames.size(); i++) ASSERT_FALSE(r.shots[i].empty()) << frames[i];
    }
    HeadlessShots base = headless_run_shots(plain, dir, frames, 30);
    ASSERT_EQ(base.status, 0) << base.err;
    for (size_t i = 0; i < frames.size(); i++) {
        EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << frames[i];
        EXPECT_EQ(magenta(base.shots[i]), 0) << frames[i];
    }
    // Before the burst nothing magenta; after it the cubes show.
    EXPECT_EQ(magenta(runs[0].shots[0]), 0);
    EXPECT_GT(magenta(runs[0].shots[1]), 20);
    // The memory dump: live model particles of model 4 in kind 25's list 1.
    const std::string bin = tamsel_port_path();
    uint32_t lists = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "object_lists", &lists));
    HeadlessRamDump dump;
    ASSERT_TRUE(dump.load(dir, kDump));
    int pieces = 0;
    for (uint32_t o = dump.word(lists + 4 * (104 + 25)); o != 0 && pieces < 20; o = dump.word(o + 8)) {
        EXPECT_EQ(dump.word(o + 100) >> 16, 4u);  // modelId (u16 at 102)
        pieces++;
    }
    EXPECT_GE(pieces, 3);
    EXPECT_LE(pieces, 10);
    unlink(path.c_str());
    unlink(plain.c_str());
}
