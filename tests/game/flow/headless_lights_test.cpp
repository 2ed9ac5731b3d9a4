// The whole game program, headless, on the builder level: the level start
// switches the level's lights on, and the level's cutscene switches them off
// (event 5/108, action 4) a few frames later. The builder's map has no lights
// of its own to switch, so only the kept state changes; the light switch runs
// as the game's own routine both times, the same in two runs.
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

enum : int16_t { kSwitchAt = 24, kCutsceneEnd = 200 };

std::vector<uint8_t> lights_cutscene() {
    // at kSwitchAt: level lights off
    return headless_player_cutscene({{0, 0, kSwitchAt, 0, 0, 0}, {5, 0, 108, 4, 0, 0}}, kCutsceneEnd);
}

std::string lights_cart(const std::string& dir) {
    std::string path = dir + "/lights.z64";
    return headless_cutscene_cart(path, lights_cutscene(), CartLevelOptions()) ? path : "";
}

}  // namespace

TEST(HeadlessLights, TheLevelStartSwitchesTheLightsOnAndTheCutsceneOffTheSameInTwoRuns) {
    std::string dir = test_tmp_dir("headless_lights_" + std::to_string(getpid()));
    std::string path = lights_cart(dir);
    ASSERT_FALSE(path.empty());
    uint32_t state = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "levelLightsOn", &state));
    const std::vector<int> frames = {2, 24};
    HeadlessShots runs[2];
    for (HeadlessShots& r : runs) {
        r = headless_run_shots(path, dir, frames, 60, {{"PORT_RAMDUMP", "2,24"}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("skipped: light_setLevelLights\n"), std::string::npos) << r.err;
        for (size_t i = 0; i < frames.size(); i++) ASSERT_FALSE(r.shots[i].empty()) << frames[i];
        HeadlessRamDump before, after;
        ASSERT_TRUE(before.load(dir, 2, true));
        ASSERT_TRUE(after.load(dir, 24, true));
        EXPECT_EQ(before.byte(state), 1u);
        EXPECT_EQ(after.byte(state), 0u);
    }
    for (size_t i = 0; i < frames.size(); i++) EXPECT_TRUE(runs[0].shots[i] == runs[1].shots[i]) << frames[i];
    unlink(path.c_str());
}
