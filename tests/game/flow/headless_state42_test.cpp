// The whole game program, headless, on the builder level with the player's
// Character standing in a cutscene zone: the level's cutscene 0 binds the
// player's Character to an owner with behaviour state 42 (event 5/61) and
// lets it go again a moment later, the state staying. While the cutscene runs
// the players' cameras follow it; in the frame it ends the player's own
// camera update reads state 42 and builds the fixed camera of that state
// behind and beside the Character. The memory dump shows that camera record
// filled from the Character's place; the same level without the state
// leaves it empty.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/cutscene_file.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

enum : int16_t { kBindAt = 4, kReleaseAt = 8, kCutsceneEnd = 30 };
enum : uint8_t { kState42 = 42, kPlayerId = 1 };
enum : uint32_t {
    kRecordKind = 0,    // FixedCameraRecord
    kRecordTrack = 4,
    kRecordEye = 20,
    kRecordAngles = 32,
    kCharacterPosY = 24,  // Character
};

CutKey action(uint8_t delay, int16_t op, uint8_t a2 = 0, uint8_t a3 = 0, int16_t a4 = 0) {
    return {5, delay, op, a2, a3, a4};
}
CutKey mark(int16_t time) { return {0, 0, time, 0, 0, 0}; }

// Cutscene 0 on the player's Character: at kBindAt it is bound to the
// Character of id kPlayerId (its own) with `state`, at kReleaseAt let go.
std::vector<uint8_t> state_cutscene(uint8_t state) {
    std::vector<CutKey> events = {mark(kBindAt), action(0, 61, 0, state, kPlayerId), mark(kReleaseAt),
                                  action(0, 61, 1)};
    return headless_player_cutscene(events, kCutsceneEnd);
}

std::string state_cart(const std::string& dir, uint8_t state) {
    std::string path = dir + "/state" + std::to_string(state) + ".z64";
    return headless_cutscene_cart(path, state_cutscene(state), CartLevelOptions()) ? path : "";
}

}  // namespace

TEST(HeadlessState42, TheCutscenesState42GivesThePlayerTheFixedCameraOfThatState) {
    std::string dir = test_tmp_dir("headless_state42_" + std::to_string(getpid()));
    const int kDump = 40;
    const std::string bin = tamsel_port_path();
    uint32_t cameras = 0, characters = 0;
    ASSERT_TRUE(elf_symbol_address(bin, "_ZL14state42Cameras", &cameras) ||
                elf_symbol_address(bin, "state42Cameras", &cameras));
    ASSERT_TRUE(elf_symbol_address(bin, "characters", &characters));
    for (uint8_t state : {uint8_t(0), uint8_t(kState42)}) {
        SCOPED_TRACE((int)state);
        std::string cart = state_cart(dir, state);
        ASSERT_FALSE(cart.empty());
        HeadlessShots r = headless_run_shots(cart, dir, {kDump}, 200, {{"PORT_RAMDUMP", std::to_string(kDump)}});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        EXPECT_EQ(headless_not_ported(r.err), "");
        EXPECT_EQ(r.err.find("not ported yet"), std::string::npos) << r.err;
        HeadlessRamDump dump;
        ASSERT_TRUE(dump.load(dir, kDump, true));
        const uint32_t record = cameras;  // player 0's
        if (state != kState42) {
            EXPECT_EQ(dump.word(record + kRecordKind), 0u) << "no state 42: the record stays empty";
            EXPECT_EQ(dump.f32(record + kRecordEye + 4), 0.0f);
        } else {
            // Kind 1 (three angles), no track, the Character's heading turned
            // about, the eye 96 above the Character.
            EXPECT_EQ(dump.word(record + kRecordKind), 1u);
            EXPECT_EQ((int32_t)dump.word(record + kRecordTrack), -1);
            EXPECT_EQ(dump.f32(record + kRecordAngles + 4), -180.0f);
            const float posY = dump.f32(characters + kCharacterPosY);
            EXPECT_NEAR(dump.f32(record + kRecordEye + 4), posY + 96.0f, 1.0f);
        }
        unlink(cart.c_str());
    }
}
