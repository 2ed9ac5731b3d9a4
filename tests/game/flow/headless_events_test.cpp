// The builder's character in the headless game with an event list on its
// animation: at the list's frame a state action sets its script variable A
// and a sound word plays sound 2 of the cartridge's bank on its channel A.
// The run's sound equals that of a run without the list until the sound
// starts and differs after it; the variable is read from the memory dumps.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"

namespace {

const uint32_t kStreamOffset = 0x100000;
const int kRetraces = 150;
const int kDumpFirst = 2, kDumpLast = 120;
const uint32_t kCharacterSize = 812, kKindOffset = 4, kScriptVarAOffset = 788, kClassOffset = 0;
const uint8_t kCodeSetScriptVarA = 103;  // entry 274
const uint8_t kCodeSoundA = 53;          // entry 224
const uint32_t kMark = 0x5A;

std::string events_cart(const std::string& dir, const std::string& name, const std::vector<CartAnimEvent>& events) {
    std::string path = dir + "/" + name + ".z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart, events);
    cart_close(&cart);
    return path;
}

struct EventsRun {
    int status = -1;
    std::string err;
    std::vector<int16_t> wav;
    uint32_t rate = 0;
};

EventsRun run_events(const std::string& cart, const std::string& out) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "1"},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", out + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_PLAY", "", true},
                                  {"PORT_AUDIO_OUT", out + "/run.wav"},
                                  {"PORT_RAMDUMP", std::to_string(kDumpFirst) + "-" + std::to_string(kDumpLast)},
                                  {"PORT_OUT", out}};
    ChildResult c = run_child(tamsel_port_path(), {cart, std::to_string(kRetraces)}, env);
    EventsRun r;
    r.status = c.status;
    r.err = c.err;
    FILE* f = fopen((out + "/run.wav").c_str(), "rb");
    if (f == nullptr) return r;
    uint8_t h[44];
    if (fread(h, 1, 44, f) == 44 && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 36, "data", 4) == 0) {
        r.rate = h[24] | h[25] << 8 | h[26] << 16 | (uint32_t)h[27] << 24;
        uint32_t bytes = h[40] | h[41] << 8 | h[42] << 16 | (uint32_t)h[43] << 24;
        r.wav.resize(bytes / 2);
        r.wav.resize(fread(r.wav.data(), 2, r.wav.size(), f));
    }
    fclose(f);
    return r;
}

// Script variable A of the builder's character in the dump of `frame`
// (-1 when the dump or the character is missing).
long script_var_a(const std::string& dir, int frame, uint32_t characters) {
    char name[32];
    snprintf(name, sizeof name, "/ram_%05d.bin", frame);
    FILE* f = fopen((dir + name).c_str(), "rb");
    if (f == nullptr) return -1;
    std::vector<uint8_t> slots(kCharacterSize * 26);
    long value = -1;
    if (fseek(f, (long)(characters - 0x80000000u), SEEK_SET) == 0 && fread(slots.data(), 1, slots.size(), f) == slots.size()) {
        for (uint32_t i = 0; i < 26; i++) {
            const uint8_t* c = &slots[kCharacterSize * i];
            uint32_t classId, var;
            memcpy(&classId, c + kClassOffset, 4);
            memcpy(&var, c + kScriptVarAOffset, 4);
            if (classId != 0 && c[kKindOffset] == CART_CHARACTER_KIND) value = var;
        }
    }
    fclose(f);
    return value;
}

}  // namespace

TEST(HeadlessEvents, ASoundWordAndAStateActionFireAtTheirFrame) {
    std::string dir = test_tmp_dir("headless_events_" + std::to_string(getpid()));
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const std::vector<CartAnimEvent> events = {{6.0f, kCodeSetScriptVarA, kMark}, {6.0f, kCodeSoundA, 2}};
    std::string withPath = events_cart(dir, "with", events), withoutPath = events_cart(dir, "without", {});
    ASSERT_FALSE(withPath.empty());
    ASSERT_FALSE(withoutPath.empty());
    std::string withDir = dir + "/with", withoutDir = dir + "/without";
    ASSERT_EQ(system(("mkdir -p " + withDir + " " + withoutDir).c_str()), 0);
    EventsRun with = run_events(withPath, withDir), without = run_events(withoutPath, withoutDir);
    ASSERT_EQ(with.status, 0) << with.err;
    ASSERT_EQ(without.status, 0) << without.err;
    EXPECT_EQ(with.err.find("FATAL"), std::string::npos) << with.err;
    ASSERT_GT(with.rate, 20000u);
    ASSERT_GT(with.wav.size(), 1000u);

    // The frame of the first dump that shows the action's mark.
    int marked = -1;
    for (int frame = kDumpFirst; frame <= kDumpLast && marked < 0; frame++)
        if (script_var_a(withDir, frame, characters) == (long)kMark) marked = frame;
    ASSERT_GT(marked, kDumpFirst) << "the action never ran";
    EXPECT_EQ(script_var_a(withDir, marked - 1, characters), 0);
    // Without the list the variable stays 0.
    for (int frame : {marked, kDumpLast}) EXPECT_EQ(script_var_a(withoutDir, frame, characters), 0) << frame;

    // The sound: the two runs' samples are the same until the sound starts
    // near the marked frame, and differ from there on.
    size_t n = std::min(with.wav.size(), without.wav.size());
    size_t first = 0;
    while (first < n && with.wav[first] == without.wav[first]) first++;
    ASSERT_LT(first, n) << "the sound was not heard";
    const double perRetrace = (double)with.rate * 2 / 60.0;  // stereo samples
    const double at = (double)first / perRetrace;
    EXPECT_GT(at, (double)marked - 8.0) << "the runs differ before the sound's frame";
    EXPECT_LT(at, (double)marked + 8.0);
    size_t differing = 0;
    for (size_t i = first; i < n; i++) differing += with.wav[i] != without.wav[i];
    EXPECT_GT(differing, (n - first) / 4);
    for (int frame = kDumpFirst; frame <= kDumpLast; frame++) {
        char name[32];
        snprintf(name, sizeof name, "/ram_%05d.bin", frame);
        unlink((withDir + name).c_str());
        unlink((withoutDir + name).c_str());
    }
    unlink(withPath.c_str());
    unlink(withoutPath.c_str());
}
