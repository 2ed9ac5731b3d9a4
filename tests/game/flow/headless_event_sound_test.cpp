// The builder's character in the headless game with an event list that
// fires a sound word and a state action at the same animation frame: the
// state action's field is read from the RAM dumps, and the effect sound it
// names is heard in the run's WAV from that frame on, and only there.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cartridge.h"
#include "support/child.h"
#include "support/elf_symbols.h"
#include "support/headless.h"

namespace {

const uint32_t kStreamOffset = 0x100000;
const int kRetraces = 70, kDumpFirst = 2, kDumpLast = 28;
const uint32_t kCharacterSize = 812, kKindOffset = 4, kScriptVarAOffset = 788;
const uint8_t kCodeSetScriptVarA = 103;  // entry 274
const uint8_t kCodeSoundA = 53;          // entry 224: the sound word on channel A
const uint32_t kMark = 0x5A;
const float kEventFrame = 6.0f;

std::string sound_cart(const std::string& dir, const std::string& name, const std::vector<CartAnimEvent>& events) {
    std::string path = dir + "/" + name + ".z64";
    Cartridge cart;
    if (!cart_create(&cart, path, CART_Z64)) return "";
    cart_put_initial_data(&cart, kStreamOffset);
    cart_put_level_assets(&cart, events);
    cart_close(&cart);
    return path;
}

struct SoundRun {
    int status = -1;
    std::string err;
    std::vector<int16_t> wav;
    uint32_t rate = 0;
    std::vector<uint32_t> vars;  // the character's first script variable after each dumped frame
};

SoundRun run_sound(const std::string& cart, const std::string& out, uint32_t characters) {
    SoundRun r;
    if (system(("mkdir -p " + out).c_str()) != 0) return r;
    const std::string wav = out + "/run.wav";
    std::vector<EnvChange> env = {{"PORT_ROM_NOCHECK", "1"},
                                  {"PORT_SOFT_STUBS", "", true},
                                  {"PORT_MAX_SECONDS", "120"},
                                  {"PORT_SAVE", out + "/save.eep"},
                                  {"PORT_LOG", "", true},
                                  {"PORT_SHOT", "", true},
                                  {"PORT_GFX", "", true},
                                  {"PORT_PLAY", "", true},
                                  {"PORT_AUDIO_OUT", wav},
                                  {"PORT_RAMDUMP", std::to_string(kDumpFirst) + "-" + std::to_string(kDumpLast)},
                                  {"PORT_OUT", out}};
    ChildResult c = run_child(tamsel_port_path(), {cart, std::to_string(kRetraces)}, env);
    r.status = c.status;
    r.err = c.err;
    r.wav = headless_read_wav(wav, &r.rate);
    unlink(wav.c_str());
    for (int n = kDumpFirst; n <= kDumpLast; n++) {
        char name[32];
        snprintf(name, sizeof name, "/ram_%05d.bin", n);
        FILE* f = fopen((out + name).c_str(), "rb");
        if (f == nullptr) break;
        std::vector<uint8_t> ram;
        uint8_t buf[65536];
        for (size_t got; (got = fread(buf, 1, sizeof buf, f)) > 0;) ram.insert(ram.end(), buf, buf + got);
        fclose(f);
        unlink((out + name).c_str());
        uint32_t var = 0xFFFFFFFF;
        for (uint32_t i = 0; i < 26; i++) {
            const size_t o = characters - 0x80000000u + kCharacterSize * i;
            if (o + kCharacterSize > ram.size()) break;
            uint32_t used;
            memcpy(&used, &ram[o], 4);
            if (used != 0 && ram[o + kKindOffset] == CART_CHARACTER_KIND) memcpy(&var, &ram[o + kScriptVarAOffset], 4);
        }
        r.vars.push_back(var);
    }
    return r;
}

}  // namespace

// The character's animation loops; at frame 6 its event list runs the state
// action (the first script variable) and the sound word (effect sound 2 of
// the builder's bank on channel A). A run without the list writes the same
// samples up to the sound's start: from there the difference of the two
// captures is the effect sound itself, loud at first and fading out, and
// the first difference falls in the audio of the frame the state action
// shows up in. Two runs with the list are equal.
TEST(HeadlessEventSound, TheEventsSoundWordIsHeardFromItsFrameAndItsStateActionIsSet) {
    std::string dir = test_tmp_dir("headless_event_sound_" + std::to_string(getpid()));
    uint32_t characters = 0;
    ASSERT_TRUE(elf_symbol_address(tamsel_port_path(), "characters", &characters));
    const std::vector<CartAnimEvent> events = {{kEventFrame, kCodeSetScriptVarA, kMark},
                                               {kEventFrame, kCodeSoundA, CART_EFFECT_SOUND}};
    std::string with = sound_cart(dir, "with", events), without = sound_cart(dir, "without", {});
    ASSERT_FALSE(with.empty());
    ASSERT_FALSE(without.empty());
    SoundRun runs[3] = {run_sound(with, dir + "/with0", characters), run_sound(with, dir + "/with1", characters),
                        run_sound(without, dir + "/without", characters)};
    for (const SoundRun& r : runs) {
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("FATAL"), std::string::npos) << r.err;
        ASSERT_GT(r.rate, 20000u) << r.err;
        ASSERT_EQ(r.vars.size(), (size_t)(kDumpLast - kDumpFirst + 1)) << r.err;
    }
    const SoundRun &a = runs[0], &b = runs[1], &none = runs[2];
    EXPECT_TRUE(a.wav == b.wav);
    EXPECT_TRUE(a.vars == b.vars);

    // The state action: the variable is 0 until the dump of the frame that
    // runs the event, the mark from then on; never set without the list.
    size_t fired = a.vars.size();
    for (size_t i = 0; i < a.vars.size(); i++) {
        if (fired == a.vars.size() && a.vars[i] == kMark) fired = i;
        EXPECT_EQ(a.vars[i], fired <= i ? kMark : 0u) << "dump " << i;
        EXPECT_EQ(none.vars[i], 0u) << "dump " << i;
    }
    ASSERT_LT(fired, a.vars.size());
    const int firedFrame = kDumpFirst + (int)fired;

    // The game makes a frame every second retrace, and the capture ends with
    // the run's last retrace: a sample's retrace is counted back from the
    // end at the rate's share of a retrace. The captures are equal up to the
    // audio of the event's frame and part a few frames later (the sound's
    // record is read from the cartridge when it is first played).
    ASSERT_EQ(a.wav.size(), none.wav.size());
    size_t first = 0;
    while (first < a.wav.size() && a.wav[first] == none.wav[first]) first++;
    ASSERT_LT(first, a.wav.size()) << "the sound word changed nothing in the capture";
    const double perRetrace = 2.0 * a.rate / 60.0;  // interleaved samples
    const double retraceOfFirst = kRetraces - (double)(a.wav.size() - first) / perRetrace;
    EXPECT_GE(retraceOfFirst, 2.0 * firedFrame - 1.0) << "first difference at sample " << first;
    EXPECT_LE(retraceOfFirst, 2.0 * firedFrame + 8.0) << "first difference at sample " << first;

    // The difference is the effect sound: the square wave an octave above
    // the song's (16 sample frames a period, so a difference that repeats
    // every 32 interleaved samples), heard at full level by the loop's next
    // run of the event (nine frames on).
    std::vector<int32_t> diff(a.wav.size());
    for (size_t i = 0; i < diff.size(); i++) diff[i] = a.wav[i] - none.wav[i];
    const size_t window = (size_t)perRetrace;
    const size_t until = std::min(diff.size(), first + (size_t)(2 * 12 * perRetrace));
    double loudest = 0;
    size_t loudestAt = first;
    for (size_t at = first; at + window <= until; at += window) {
        double sum = 0;
        for (size_t i = at; i < at + window; i++) sum += (double)diff[i] * diff[i];
        double r = sqrt(sum / (double)window);
        if (r > loudest) loudest = r, loudestAt = at;
    }
    EXPECT_GT(loudest, 500.0);
    size_t repeats = 0, compared = 0;
    for (size_t i = loudestAt; i + 32 < loudestAt + window && i + 32 < diff.size(); i++, compared++)
        if (std::abs(diff[i] - diff[i + 32]) <= std::abs(diff[i]) / 8 + 2) repeats++;
    EXPECT_GT(repeats, compared * 9 / 10);
    unlink(with.c_str());
    unlink(without.c_str());
}
