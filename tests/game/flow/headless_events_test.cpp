// The builder's character in the headless game with an event list on its
// animation: the list reaches the character through the kind loader, and the
// animation clock runs each event when the frame reaches it.
#include <unistd.h>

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
const int kRetraces = 12;
// A single dump is enough for the load test: the range is passed as "2-2", so one RAM file is
// written and read back.
const int kDumpFirst = 2, kDumpLast = 2;
// Byte offsets into one character's record as it lies in the RAM dump. They have to follow the
// game's own layout: if a field moves there, the tests read some other field instead.
const uint32_t kCharacterSize = 812, kKindOffset = 4, kEventsOffset = 416, kEventIndexOffset = 289,
               kScriptVarAOffset = 788;
const uint8_t kCodeSetScriptVarA = 103;  // entry 274
const uint8_t kCodeSoundA = 53;          // entry 224
// Differs from the variable's starting value of 0, so a dump shows whether the state action has
// run.
const uint32_t kMark = 0x5A;

// Returns an empty path when the cartridge can't be created, which callers must check before a
// run. An empty event list is allowed.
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
};

// Runs the game as a child process for the given number of retraces and dumps RAM after frames
// dumpFirst to dumpLast into `out`. The directory isn't made here, so callers create it first. The
// status and error text are handed back unjudged.
EventsRun run_events(const std::string& cart, const std::string& out, int retraces = kRetraces,
                     int dumpFirst = kDumpFirst, int dumpLast = kDumpLast) {
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", out + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_RAMDUMP", std::to_string(dumpFirst) + "-" + std::to_string(dumpLast)},
                                  {"PORT_OUT", out}};
    ChildResult c = run_child(tamsel_port_path(), {cart, std::to_string(retraces)}, env);
    EventsRun r;
    r.status = c.status;
    r.err = c.err;
    return r;
}

}  // namespace

TEST(HeadlessEvents, TheCharactersEventListIsLoadedAndPassedByTheFilteredStart) {
    std::string dir = test_tmp_dir("headless_events_" + std::to_string(getpid()));
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    // Both events share frame 6, so the later checks also show that two entries at one frame keep
    // their order in the loaded list.
    const std::vector<CartAnimEvent> events = {{6.0f, kCodeSetScriptVarA, kMark}, {6.0f, kCodeSoundA, 2}};
    std::string path = events_cart(dir, "with", events);
    ASSERT_FALSE(path.empty());
    std::string out = dir + "/with";
    ASSERT_EQ(system(("mkdir -p " + out).c_str()), 0);
    EventsRun r = run_events(path, out);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;

    char name[32];
    snprintf(name, sizeof name, "/ram_%05d.bin", kDumpFirst);
    FILE* f = fopen((out + name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> ram;
    uint8_t buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) ram.insert(ram.end(), buf, buf + n);
    fclose(f);
    // Turns a game address into an offset in the dump by taking off 0x80000000. An address outside
    // the dump reads as 0 instead of running past the buffer.
    auto word = [&](uint32_t address) {
        uint32_t v = 0;
        if (address >= 0x80000000u && address - 0x80000000u + 4 <= ram.size()) memcpy(&v, &ram[address - 0x80000000u], 4);
        return v;
    };
    const uint8_t* ch = nullptr;
    // The table has 26 slots. A slot counts as used when its first word isn't 0, and the builder's
    // character is known by its kind byte; if several matched, the last would be taken.
    for (uint32_t i = 0; i < 26; i++) {
        const uint8_t* c = &ram[characters - 0x80000000u + kCharacterSize * i];
        if (word(characters + kCharacterSize * i) != 0 && c[kKindOffset] == CART_CHARACTER_KIND) ch = c;
    }
    ASSERT_NE(ch, nullptr);
    uint32_t list;
    memcpy(&list, ch + kEventsOffset, 4);
    std::vector<CartAnimEvent> loaded;
    // Entries are 12 bytes: the frame as a float, a word with the code in its top byte, then the
    // argument. A frame of 900 or more ends the list. The cap covers a bad pointer: its words read
    // as 0, which never looks like an end, so the loop stops at five entries and the size check
    // fails.
    for (uint32_t at = list;; at += 12) {
        uint32_t frameBits = word(at);
        float frame;
        memcpy(&frame, &frameBits, 4);
        if (frame >= 900.0f || loaded.size() > 4) break;
        loaded.push_back({frame, (uint8_t)(word(at + 4) >> 24), word(at + 8)});
    }
    ASSERT_EQ(loaded.size(), events.size());
    for (size_t i = 0; i < events.size(); i++) {
        EXPECT_EQ(loaded[i].frame, events[i].frame);
        EXPECT_EQ(loaded[i].code, events[i].code);
        EXPECT_EQ(loaded[i].argument, events[i].argument);
    }
    // The index already stands at 2, past both events, while the variable below is still 0: the
    // start skipped the entries without running the state action.
    EXPECT_EQ(ch[kEventIndexOffset], events.size());
    uint32_t var;
    memcpy(&var, ch + kScriptVarAOffset, 4);
    EXPECT_EQ(var, 0u);
    for (int frame = kDumpFirst; frame <= kDumpLast; frame++) {
        snprintf(name, sizeof name, "/ram_%05d.bin", frame);
        unlink((out + name).c_str());
    }
    unlink(path.c_str());
}

namespace {

const uint32_t kFrameCopyOffset = 172;
const float kEventFrame = 6.0f;
// The dumps 2 to 28 give 27 samples, enough for the animation to wrap once and then reach the
// event's frame again.
const int kClockRetraces = 60, kClockDumpFirst = 2, kClockDumpLast = 28;

// The builder's character's animation frame and first script variable
// after each dumped frame of a run.
struct ClockSample {
    float frame;
    uint32_t var;
};

// Reads the dumps in frame order and deletes each one once read. Sample i belongs to dump
// kClockDumpFirst + i. A missing dump or character ends the loop early, so the result is short and
// the caller's size check stops the test. The checks here are EXPECT because ASSERT can't be used
// in a function that returns a value.
std::vector<ClockSample> clock_samples(const std::string& out, uint32_t characters) {
    std::vector<ClockSample> samples;
    for (int n = kClockDumpFirst; n <= kClockDumpLast; n++) {
        char name[32];
        snprintf(name, sizeof name, "/ram_%05d.bin", n);
        FILE* f = fopen((out + name).c_str(), "rb");
        EXPECT_NE(f, nullptr) << name;
        if (f == nullptr) break;
        std::vector<uint8_t> ram;
        uint8_t buf[65536];
        for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0;) ram.insert(ram.end(), buf, buf + got);
        fclose(f);
        unlink((out + name).c_str());
        const uint8_t* ch = nullptr;
        for (uint32_t i = 0; i < 26; i++) {
            const size_t o = characters - 0x80000000u + kCharacterSize * i;
            // Checked before the record is touched, so a short dump yields no character and no
            // read past its end.
            if (o + kCharacterSize > ram.size()) break;
            uint32_t used;
            memcpy(&used, &ram[o], 4);
            if (used != 0 && ram[o + kKindOffset] == CART_CHARACTER_KIND) ch = &ram[o];
        }
        EXPECT_NE(ch, nullptr) << name;
        if (ch == nullptr) break;
        ClockSample s;
        memcpy(&s.frame, ch + kFrameCopyOffset, 4);
        memcpy(&s.var, ch + kScriptVarAOffset, 4);
        samples.push_back(s);
    }
    return samples;
}

}  // namespace

// Each frame the clock moves the character's animation on and runs the
// events it passes: an event that sets the character's first script
// variable takes effect in the frame whose step first reaches its frame.
TEST(HeadlessEvents, TheAnimationClockRunsAnEventInTheFrameThatReachesItTheSameEachRun) {
    std::string dir = test_tmp_dir("headless_clock_" + std::to_string(getpid()));
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    std::string path = events_cart(dir, "clock", {{kEventFrame, kCodeSetScriptVarA, kMark}});
    ASSERT_FALSE(path.empty());
    std::vector<ClockSample> runs[2];
    for (int run = 0; run < 2; run++) {
        // Each run gets its own directory, so the second can't pick up dumps left by the first.
        std::string out = dir + "/clock" + std::to_string(run);
        ASSERT_EQ(system(("mkdir -p " + out).c_str()), 0);
        EventsRun r = run_events(path, out, kClockRetraces, kClockDumpFirst, kClockDumpLast);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        runs[run] = clock_samples(out, characters);
        ASSERT_EQ(runs[run].size(), (size_t)(kClockDumpLast - kClockDumpFirst + 1));
    }
    // One frame of animation per game frame, looping from the last frame
    // (frame count - 1) back to 0. The level's start passed the whole list,
    // so the event waits for the first loop's wrap to reset the list, then
    // runs in the frame that reaches its frame, and not before.
    const std::vector<ClockSample>& s = runs[0];
    const float last = (float)CART_ANIM_FRAMES - 1.0f;
    bool wrapped = false, fired = false;
    size_t firedAt = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (i > 0) {
            // The last frame itself is never shown: reaching it gives 0 instead. If last were 9,
            // frame 8 would be followed by 0. Whole steps of 1 are exact in a float, so plain
            // equality is enough.
            float expected = s[i - 1].frame + 1.0f >= last ? 0.0f : s[i - 1].frame + 1.0f;
            EXPECT_EQ(s[i].frame, expected) << "dump " << i;
            if (expected == 0.0f) wrapped = true;
        }
        // Once fired, the variable is expected to keep the mark through later loops, even when the
        // frame is below 6 again. Before the first wrap, passing frame 6 must leave it at 0.
        bool due = fired || (wrapped && s[i].frame >= kEventFrame);
        EXPECT_EQ(s[i].var, due ? kMark : 0u) << "dump " << i << " at frame " << s[i].frame;
        // Has to come before `fired` is updated, since it records only the first sample in which
        // the event is due.
        if (due && !fired) firedAt = i;
        fired = fired || due;
    }
    EXPECT_TRUE(fired);
    // The clock lands on 6 exactly, so the event shows up in that very sample and not one later.
    EXPECT_EQ(s[firedAt].frame, kEventFrame);
    for (size_t i = 0; i < s.size() && i < runs[1].size(); i++) {
        EXPECT_EQ(runs[1][i].frame, s[i].frame) << "dump " << i;
        EXPECT_EQ(runs[1][i].var, s[i].var) << "dump " << i;
    }
    unlink(path.c_str());
}
