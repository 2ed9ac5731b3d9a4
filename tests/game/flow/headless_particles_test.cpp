// The whole game program, headless, on the builder level whose table 9 holds
// particle model 4 (a magenta cube): the level's cutscene throws a burst of
// coloured model particles (event 43) above the player's character as the
// level comes in. The model loads from the cartridge; the memory dump holds
// 3 to 10 live pieces of model 4, each with its matrix built and marked for
// drawing; two runs give the same pictures.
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
// ModelParticle fields read from the dump.
enum : uint32_t { kFlags = 96, kLifeAndModel = 100, kModelRef = 140, kDrawn = 0x240000 };

std::vector<uint8_t> burst_cutscene() {
    CutColumn c;
    c.kind = 2;  // the player's character
    c.refA = kPlayerId;
    c.path = {{CART_START_X, 100, CART_START_Z, 0}};
    c.events = {{0, 0, kBurstAt, 0, 0, 0}, {5, 0, 43, 0, 0, 0}};
    c.end = kCutsceneEnd;
    c.cutsceneEnd = kCutsceneEnd;
    CutFile f;
    f.columns.push_back(c);
    return cut_build(f);
}

std::string burst_cart(const std::string& dir) {
    std::string path = dir + "/burst.z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    CartLevelOptions options;
    options.playerCharacter = true;
    options.particleModels = true;
    options.extraPlacements = headless_cutscene_zone();
    options.cutscenes = {burst_cutscene()};
    cart_put_level_assets(&cart, cart_drawn_scene_block(0), options);
    cart_close(&cart);
    return path;
}

}  // namespace

TEST(HeadlessParticles, ACutsceneBurstLoadsModel4AndItsPiecesLiveAndAreReadyToDraw) {
    std::string dir = test_tmp_dir("headless_particles_" + std::to_string(getpid()));
    std::string path = burst_cart(dir);
    ASSERT_FALSE(path.empty());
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
    for (size_t i = 0; i < frames.size(); i++) EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << frames[i];
    const std::string bin = tamsel_port_path();
    uint32_t lists = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "object_lists", &lists));
    HeadlessRamDump dump;
    ASSERT_TRUE(dump.load(dir, kDump));
    int pieces = 0;
    uint32_t ref = 0;
    for (uint32_t o = dump.word(lists + 4 * (104 + 25)); o != 0 && pieces < 20; o = dump.word(o + 8)) {
        EXPECT_EQ(dump.word(o + kLifeAndModel) >> 16, 4u);
        EXPECT_EQ(dump.word(o + kFlags) & kDrawn, kDrawn);
        // All pieces share the one loaded model, whose first word is its list.
        if (ref == 0) ref = dump.word(o + kModelRef);
        EXPECT_EQ(dump.word(o + kModelRef), ref);
        pieces++;
    }
    EXPECT_GE(pieces, 3);
    EXPECT_LE(pieces, 10);
    ASSERT_NE(ref, 0u);
    const uint32_t block = dump.word(ref);
    EXPECT_EQ(dump.word(dump.word(block)) >> 24, 0xDEu);  // the list's first command: the render-mode call
    unlink(path.c_str());
}
