// Fuzzing of the platform's readers of outside input (disabled by default,
// see support/fuzz.h): controller scripts and PORT_EVDEV event files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/input_script.h"
#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "support/fuzz.h"
#include "test_files.h"

namespace {

// Feeds generated bytes to the script parser and the key-event reader and stops on a broken
// property. Each test turns a few valid inputs into byte seeds and hands them, with one callback,
// to fuzz_run, whose result must be empty. The script callback aborts when a rule fails; the event
// callback checks only that its reads come to an end.
std::vector<uint8_t> bytes_of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A script is refused or gives rising frames; each state written as a
// recorded line reads back as itself (a recorded run must replay).
void fuzz_script(const std::vector<uint8_t>& input) {
    std::string text(input.begin(), input.end());
    text += '\n';
    static PortScriptParse parse, again;
    // A refusal is a correct outcome for a bad script, so only accepted input goes on to the
    // checks.
    if (!port_input_script_parse(text.data(), text.size(), "fuzz", &parse)) return;
    if (parse.count < 0 || parse.count > PORT_SCRIPT_STATES) abort();
    std::string recorded;
    for (int i = 0; i < parse.count; i++) {
        if (i > 0 && parse.states[i].frame <= parse.states[i - 1].frame) abort();
        char line[160];
        // The 7 is a retrace count. It lands in the line's trailing comment, so it cannot change
        // what is read back.
        port_input_format_line(&parse.states[i], 7, line, sizeof line);
        recorded += line;
    }
    if (!port_input_script_parse(recorded.data(), recorded.size(), "recorded", &again) || again.count != parse.count)
        abort();
    // The counts were found equal just above, so both arrays hold this many states.
    if (memcmp(again.states, parse.states, sizeof(InputScriptState) * (size_t)parse.count) != 0) abort();
}

TEST(InputScript, DISABLED_FuzzScripts) {
    std::vector<std::vector<uint8_t>> seeds = {
        bytes_of("# comment\n0 -\n5 A+B 10 -20\n7 0x8000+start\t127 -128 # x\r\n"),
        bytes_of("1 a+b+z+start+du+dd+dl+dr+l+r+cu+cd+cl+cr 0 0\n2 0xFFFF\n3 65535 -0x80 0x7F\n"),
        bytes_of("2147483647 -\n"),
    };
    // Several tokens sit at the edges of ranges: -128 is the lowest stick value, 128 is one too
    // many, and 2147483648 is one past the largest signed 32-bit number.
    std::vector<std::string> tokens = {" ",  "\t", "\r", "\n", "#",  "+",    "-",          "0x",        "A",
                                       "cl", "9",  "0",  "-128", "128", "0xFFFF", "2147483648", "-2147483648"};
    EXPECT_EQ(fuzz_run("script", seeds, fuzz_script, fuzz_ends_normally, 4096, tokens).size(), 0u);
}

// An event file replayed over some frames, the menu opened and closed on
// the way: whatever the records hold, the reads end.
void fuzz_event_file(const std::vector<uint8_t>& input) {
    std::string path = std::string(TAMSEL_TEST_TMP) + "/fuzz-events-" + std::to_string(getpid());
    write_file(path, std::string(input.begin(), input.end()));
    setenv("PORT_EVDEV", path.c_str(), 1);
    // Dropped before the first read, so that keys held by the previous input do not carry over
    // into this one.
    port_keys_forget();
    for (long frame = 0; frame < 40; frame++) {
        bool quit;
        port_keys_read(frame, &quit);
        if (port_keys_take_menu_request()) port_keys_reset(1);
        if (frame % 16 == 15) port_keys_reset(0);
        // Ends only when the reader reports 0; one that kept giving presses would hang here.
        while (port_keys_next_press(frame) != 0) {
        }
    }
    port_keys_forget();
}

TEST(Keys, DISABLED_FuzzEventFiles) {
    auto ev = [](u32 frame, u32 us, u16 type, u16 code, s32 value) { return PortKeyEvent{frame, us, type, code, value}; };
    std::vector<std::vector<PortKeyEvent>> sets = {
        {ev(1, 0, 1, 1, 1), ev(1, 10, 0, 0, 0), ev(2, 0, 1, 1, 0), ev(4, 0, 1, 57, 1), ev(5, 0, 1, 57, 0),
         ev(6, 0, 1, 115, 1), ev(6, 0, 1, 115, 2), ev(7, 0, 1, 115, 0)},
        {ev(0, 0, 1, 1, 1), ev(0, 5, 1, 103, 1), ev(0, 9, 1, 1, 0), ev(3, 0, 1, 103, 0), ev(3, 0, 0, 3, 0),
         ev(9, 0, 1, 767, 1), ev(9, 0, 1, 28, 1)},
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& s : sets) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(s.data());
        // The event file is the records' bytes as they lie in memory, so a seed is a plain copy of
        // the array.
        seeds.emplace_back(p, p + s.size() * sizeof(PortKeyEvent));
    }
    EXPECT_EQ(fuzz_run("events", seeds, fuzz_event_file, fuzz_ends_normally, 1024).size(), 0u);
}

}  // namespace
