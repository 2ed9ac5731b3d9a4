// Controller scripts and the controller: number fields, whole scripts and
// their refusals, replay by frame, the keys' mapping onto the N64 controller
// from a recorded event file, and a record/replay round trip.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/input_script.h"
#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "platform/volume.h"
#include "support/child.h"
#include "support/scoped_env.h"
#include "test_files.h"

namespace {

// Checks controller scripts at three levels: single number fields, whole texts through the parser,
// and frame-by-frame reads through replay and record. Most controller tests build a ControllerEnv,
// which names the script, the recording and the event file in environment variables and drops the
// input code's state, and then read with rising frame numbers. Each read changes a Pad that the
// test keeps between reads, as the state passes from one read to the next. Scripts that must stop
// the run are tried in a child process, because they end it.
struct Pad {
    uint16_t buttons;
    int8_t x, y;
    bool operator==(const Pad& o) const { return buttons == o.buttons && x == o.x && y == o.y; }
};

// GoogleTest prints a Pad through this when a comparison fails. The sticks are cast to int because
// an int8_t would print as a character, and std::dec is needed because std::hex stays set on the
// stream.
std::ostream& operator<<(std::ostream& os, const Pad& p) {
    return os << "{" << std::hex << p.buttons << std::dec << " " << (int)p.x << " " << (int)p.y << "}";
}

// The environment of one controller test, put back afterwards.
struct ControllerEnv {
    // The variables are set before the state is forgotten, so that the next read starts from the
    // new ones and not from what an earlier test had loaded.
    ControllerEnv(const char* input, const char* record, const char* evdev) {
        test_set_env("PORT_INPUT", input);
        test_set_env("PORT_RECORD", record);
        test_set_env("PORT_EVDEV", evdev);
        unsetenv("PORT_PLAY");
        port_input_forget();
        port_keys_forget();
    }
    // Forgetting the state also completes a recording: lines written since the last periodic flush
    // are in the file once this has run. A test that reads the finished file must therefore let
    // its ControllerEnv go first.
    ~ControllerEnv() {
        port_input_forget();
        port_keys_forget();
        unsetenv("PORT_INPUT");
        unsetenv("PORT_RECORD");
        unsetenv("PORT_EVDEV");
    }
};

// One controller read as the runtime makes it.
Pad controller_read(long frame, Pad* state) {
    // Replay comes first because the recording must hold what this read gives. The retrace count
    // passed on is twice the frame, so a change at frame 5 is recorded with "# vi 10".
    port_input_replay(frame, &state->buttons, &state->x, &state->y);
    port_input_record(frame, frame * 2, &state->buttons, &state->x, &state->y);
    return *state;
}

// Type 1 is a key event in Linux input events; a value of 1 presses the key and 0 releases it.
PortKeyEvent key(uint32_t frame, uint16_t code, int32_t value) { return PortKeyEvent{frame, 0, 1, code, value}; }

}  // namespace

TEST(InputScript, NumberFieldsAcceptOnlyWholeNumbersInTheWordRange) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"0", true, 0},
        {"+12", true, 12},
        {"-7", true, -7},
        {"0x8000", true, 0x8000},
        {"-0X1f", true, -31},
        {"0xAbCd", true, 0xABCD},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"0x100000000", false, 0},
        {"4294967296", false, 0},  // wraps to 0 in 32-bit arithmetic
        {"99999999999999999999", false, 0},
        {"", false, 0},
        {"+", false, 0},
        {"0x", false, 0},
        {"12a", false, 0},
        {"0x1g", false, 0},
        {"--1", false, 0},
        {" 1", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 12345, so a parser that reports success without storing a number is
        // caught.
        int32_t v = 12345;
        bool ok = port_input_parse_number(c.text, c.text + strlen(c.text), &v);
        EXPECT_EQ(ok, c.ok) << "'" << c.text << "'";
        // The output is compared only after a success; what a refused field leaves in it is not
        // checked.
        if (c.ok && ok) EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(InputScript, ParsesNamesNumbersSticksAndComments) {
    static PortScriptParse r;
    const std::string text =
        "# a comment line\n"
        "\n"
        "0 START\r\n"
        "  5\ta+z   # names in any case\n"
        "7 0x8000+cu -128 127\n"
        "9 - 3 -4\n"
        "12 L+0x0040 0 0\n"
        "13 0xFFFF\n";
    ASSERT_TRUE(port_input_script_parse(text.c_str(), text.size(), "s.txt", &r)) << r.error;
    ASSERT_EQ(r.count, 6);
    // Button parts are ORed together: a+z is 0x8000 | 0x2000 = 0xA000, and L+0x0040 is 0x0020 |
    // 0x0040 = 0x0060. A lone "-" means no buttons, and a line without stick fields gets 0 0. The
    // comment line and the blank line give no state, so eight lines make six states.
    const InputScriptState want[] = {{0, 0x1000, 0, 0}, {5, 0xA000, 0, 0}, {7, 0x8008, -128, 127},
                                     {9, 0, 3, -4},     {12, 0x0060, 0, 0}, {13, 0xFFFF, 0, 0}};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(r.states[i].frame, want[i].frame) << i;
        EXPECT_EQ(r.states[i].buttons, want[i].buttons) << i;
        EXPECT_EQ(r.states[i].stick_x, want[i].stick_x) << i;
        EXPECT_EQ(r.states[i].stick_y, want[i].stick_y) << i;
    }
}

TEST(InputScript, RefusesMalformedLinesWithTheirLineNumber) {
    static PortScriptParse r;
    // Most faults share this text, whichever field is wrong. Too many fields, a frame that does
    // not rise and too many lines have messages of their own.
    const std::string shape = ": expected <frame> <buttons> [<stick x> <stick y>]";
    struct Case {
        const char* text;
        std::string error;
    } cases[] = {
        {"0 A\n1 A 0 0 9\n", "[input] s.txt:2: more than 4 fields"},
        {"5\n", "[input] s.txt:1" + shape},
        {"0 A\n# c\n3 A 1\n", "[input] s.txt:3" + shape},
        {"-1 A\n", "[input] s.txt:1" + shape},
        {"x A\n", "[input] s.txt:1" + shape},
        {"0 A+\n", "[input] s.txt:1" + shape},
        {"0 +A\n", "[input] s.txt:1" + shape},
        {"0 JUMP\n", "[input] s.txt:1" + shape},
        {"0 0x10000\n", "[input] s.txt:1" + shape},
        {"0 -1\n", "[input] s.txt:1" + shape},
        {"0 A 128 0\n", "[input] s.txt:1" + shape},
        {"0 A 0 -129\n", "[input] s.txt:1" + shape},
        {"4294967296 A\n", "[input] s.txt:1" + shape},
        {"10 A\n10 B\n", "[input] s.txt:2: frame 10 does not follow frame 10"},
        {"10 A\n\n4 B\n", "[input] s.txt:3: frame 4 does not follow frame 10"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(port_input_script_parse(c.text, strlen(c.text), "s.txt", &r)) << c.text;
        EXPECT_EQ(std::string(r.error), c.error) << c.text;
    }
    std::string many;
    // The loop's <= makes one line more than the parser can hold. Frames rise from 0, so the count
    // is the only thing wrong with the script.
    for (int i = 0; i <= PORT_SCRIPT_STATES; i++) many += std::to_string(i) + " A\n";
    EXPECT_FALSE(port_input_script_parse(many.c_str(), many.size(), "s.txt", &r));
    EXPECT_EQ(std::string(r.error), "[input] s.txt: more than 4096 lines");
}

// A bad script stops the run before any state applies.
TEST(InputScript, ABadScriptIsFatalAndAppliesNothing) {
    // The child runs this line as well; its own process id gives it another folder, so the files
    // the parent wrote stay as they are.
    std::string dir = test_tmp_dir("input_fatal_" + std::to_string(getpid()));
    if (in_scenario("bad-line") || in_scenario("too-large") || in_scenario("missing") || in_scenario("unreadable") ||
        in_scenario("folder")) {
        uint16_t b = 0;
        int8_t x = 0, y = 0;
        // The first read is expected to end the child with status 3. If it did not, ten frames
        // would pass the states at 0 and 5 of bad.txt, and their log lines would show that they
        // were applied.
        for (long frame = 0; frame < 10; frame++) port_input_replay(frame, &b, &x, &y);
        return;
    }
    // The first two lines are good and only the third is wrong (200 is above 127), so a parser
    // that applied states as it went would be noticed.
    write_file(dir + "/bad.txt", "0 A\n5 B\n6 A 200 0\n");
    // Filled with comment signs, so the size is the only reason to refuse it.
    write_file(dir + "/large.txt", std::string(PORT_SCRIPT_BYTES, '#'));
    // Opens, but its reads fail (EIO at offset 0; EISDIR).
    unlink((dir + "/unreadable.txt").c_str());
    // symlink fails when the name already exists, which is why a leftover link is removed first.
    ASSERT_EQ(symlink("/proc/self/mem", (dir + "/unreadable.txt").c_str()), 0);
    mkdir((dir + "/folder").c_str(), 0755);
    struct Case {
        const char* scenario;
        std::string file;
        std::string message;
    } cases[] = {
        {"bad-line", dir + "/bad.txt", dir + "/bad.txt:3: expected <frame> <buttons> [<stick x> <stick y>]"},
        {"too-large", dir + "/large.txt", dir + "/large.txt: larger than 262144 bytes"},
        {"missing", dir + "/none.txt", "cannot read " + dir + "/none.txt"},
        {"unreadable", dir + "/unreadable.txt", "cannot read " + dir + "/unreadable.txt"},
        {"folder", dir + "/folder", "cannot read " + dir + "/folder"},
    };
    for (const Case& c : cases) {
        ChildResult r = run_scenario("InputScript.ABadScriptIsFatalAndAppliesNothing", c.scenario,
                                     {{"PORT_INPUT", c.file}, {"PORT_LOG", "", true}});
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find("[port] FATAL: [input] " + c.message + "\n"), std::string::npos) << r.err;
        // Every applied state logs a line that begins this way, so its absence shows that the good
        // lines before the bad one had no effect.
        EXPECT_EQ(r.err.find("[input] frame"), std::string::npos) << r.err;
    }
}

TEST(ControllerInput, ReplaysTheScriptFrameByFrame) {
    std::string dir = test_tmp_dir("input_replay_" + std::to_string(getpid()));
    write_file(dir + "/s.txt", "3 START\n100 -\n150 A+B -5 6\n");
    ControllerEnv env((dir + "/s.txt").c_str(), nullptr, nullptr);
    Pad pad = {0x0020, 9, 9};  // before the script's first state, the read gives nothing
    // Capturing starts before the first read, because the script is loaded, and its count of
    // states logged, during the reads.
    testing::internal::CaptureStderr();
    for (long frame = 0; frame < 200; frame++) {
        Pad p = controller_read(frame, &pad);
        // A state holds from its frame until the next one: frame 99 still has START, frame 100 has
        // nothing, and the last state lasts to the end.
        Pad want = frame < 3 ? Pad{0, 0, 0} : frame < 100 ? Pad{0x1000, 0, 0} : frame < 150 ? Pad{0, 0, 0}
                                                                                            : Pad{0xC000, -5, 6};
        ASSERT_EQ(p, want) << "frame " << frame;
    }
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[input] 3 states from " + dir + "/s.txt\n"), std::string::npos) << log;
    // Searched as one piece, so the three lines must follow each other directly. A state is logged
    // when it takes effect and not again on the frames that keep it.
    EXPECT_NE(log.find("[input] frame 3: buttons 1000 stick 0 0\n[input] frame 100: buttons 0000 stick 0 0\n"
                       "[input] frame 150: buttons C000 stick -5 6\n"),
              std::string::npos)
        << log;
}

TEST(ControllerInput, FramesSkippedByTheReadsStillApplyTheLatestState) {
    std::string dir = test_tmp_dir("input_skip_" + std::to_string(getpid()));
    write_file(dir + "/s.txt", "0 START\n2 A\n4 B\n6 Z\n");
    ControllerEnv env((dir + "/s.txt").c_str(), nullptr, nullptr);
    Pad pad = {0, 0, 0};
    EXPECT_EQ(controller_read(1, &pad), (Pad{0x1000, 0, 0}));
    // Frame 5 skips over the state at 2 and takes the one at 4 (B). Reading the same frame again
    // gives the same result, and frame 100 keeps the last state (Z).
    EXPECT_EQ(controller_read(5, &pad), (Pad{0x4000, 0, 0}));
    EXPECT_EQ(controller_read(5, &pad), (Pad{0x4000, 0, 0}));
    EXPECT_EQ(controller_read(100, &pad), (Pad{0x2000, 0, 0}));
}

TEST(ControllerInput, WithoutScriptOrKeysTheStateIsLeftAlone) {
    ControllerEnv env(nullptr, nullptr, nullptr);
    // None of the values is zero, so a read that cleared the pad would not pass.
    Pad pad = {0x0101, 3, -3};
    EXPECT_EQ(controller_read(0, &pad), (Pad{0x0101, 3, -3}));
    EXPECT_EQ(controller_read(1, &pad), (Pad{0x0101, 3, -3}));
}

// Every handheld key from a recorded event file, one at a time, then the
// stick's diagonals, halved with MENU held.
TEST(ControllerInput, KeysFromAnEventFileMapOntoTheN64Controller) {
    struct Case {
        std::vector<uint16_t> codes;
        // A straight push is 80. On a diagonal each axis gets 80 / √2, about 56.6, rounded to 57.
        // With MENU (code 1) held, 80 becomes 40 and 57 becomes 28. Opposite directions cancel
        // before the diagonal is worked out, so up, down and right together give the full 80 to
        // the right.
        Pad want;
    } cases[] = {
        {{57}, {0x8000, 0, 0}},       {{29}, {0x4000, 0, 0}},       {{42}, {0x0008, 0, 0}},
        {{56}, {0x0004, 0, 0}},       {{18}, {0x0002, 0, 0}},       {{20}, {0x0001, 0, 0}},
        {{15}, {0x2000, 0, 0}},       {{14}, {0x0010, 0, 0}},       {{97}, {0x0020, 0, 0}},
        {{28}, {0x1000, 0, 0}},       {{103}, {0, 0, 80}},          {{108}, {0, 0, -80}},
        {{105}, {0, -80, 0}},         {{106}, {0, 80, 0}},          {{103, 106}, {0, 57, 57}},
        {{108, 105}, {0, -57, -57}},  {{103, 105}, {0, -57, 57}},   {{108, 106}, {0, 57, -57}},
        {{103, 108}, {0, 0, 0}},      {{103, 108, 106}, {0, 80, 0}}, {{1, 103, 106}, {0, 28, 28}},
        {{1, 103}, {0, 0, 40}},       {{57, 28, 15}, {0xB000, 0, 0}},
        {{115}, {0, 0, 0}},  // a volume key is no button
    };
    std::string dir = test_tmp_dir("input_keys_" + std::to_string(getpid()));
    std::vector<PortKeyEvent> events;
    uint32_t frame = 0;
    // Each case has two frames of its own: its keys go down on the even frame and up on the next,
    // so the first uses 2 and 3, the second 4 and 5. The reading loop below must count in the same
    // way to meet its events.
    for (const Case& c : cases) {
        frame += 2;
        for (uint16_t code : c.codes) events.push_back(key(frame, code, 1));
        for (uint16_t code : c.codes) events.push_back(key(frame + 1, code, 0));
    }
    ControllerEnv env(nullptr, nullptr, write_events(dir + "/keys.ev", events).c_str());
    setenv("PORT_SOFT_STUBS", "1", 1);  // the volume meter is not there yet
    Pad pad = {0, 0, 0};
    frame = 0;
    for (const Case& c : cases) {
        frame += 2;
        EXPECT_EQ(controller_read(frame, &pad), c.want) << "keys from frame " << frame;
        EXPECT_EQ(controller_read(frame + 1, &pad), (Pad{0, 0, 0})) << "released at frame " << frame + 1;
    }
    // The volume key showed the meter: not over the next test's pictures.
    PortVolumePaths handheld = {"/tmp/deviceModel", "/mnt/SDCARD/.tmp_update/config"};
    port_volume_use_paths(&handheld);
}

// The keys' state overwrites the script's on every read.
TEST(ControllerInput, KeysOverrideTheScript) {
    std::string dir = test_tmp_dir("input_both_" + std::to_string(getpid()));
    write_file(dir + "/s.txt", "0 START 10 10\n");
    ControllerEnv env((dir + "/s.txt").c_str(), nullptr,
                      write_events(dir + "/keys.ev", {key(2, 57, 1), key(3, 57, 0)}).c_str());
    Pad pad = {0, 0, 0};
    // No key is down yet, but the script's START and stick of 10 10 are gone: keys at rest
    // overwrite the state too.
    EXPECT_EQ(controller_read(0, &pad), (Pad{0, 0, 0}));
    EXPECT_EQ(controller_read(2, &pad), (Pad{0x8000, 0, 0}));
}

// Keys recorded into a script and that script replayed give the same state
// at every frame; the recorded file holds one line per change.
TEST(ControllerInput, RecordThenReplayGivesTheSameStates) {
    std::string dir = test_tmp_dir("input_round_" + std::to_string(getpid()));
    // Changes in one frame make one line: at 20 both A and right are released, leaving 0 80. MENU
    // going up at 46 changes nothing on the pad, so no line follows the one for frame 45.
    std::vector<PortKeyEvent> events = {
        key(5, 57, 1),   key(5, 18, 1),  key(9, 18, 0),   key(12, 103, 1), key(12, 106, 1), key(20, 106, 0),
        key(20, 57, 0),  key(30, 103, 0), key(31, 28, 1), key(32, 28, 0),  key(40, 1, 1),   key(40, 108, 1),
        key(45, 108, 0), key(46, 1, 0),
    };
    const long kFrames = 60;
    std::vector<Pad> recorded;
    {
        // Must be destroyed before the file is read. Retraces here run only to 118, short of the
        // second periodic flush at 120, so the lines from after the first flush, up to "# vi 90",
        // depend on the recording being closed.
        ControllerEnv env(nullptr, (dir + "/rec.txt").c_str(), write_events(dir + "/keys.ev", events).c_str());
        testing::internal::CaptureStderr();
        Pad pad = {0, 0, 0};
        for (long f = 0; f < kFrames; f++) recorded.push_back(controller_read(f, &pad));
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[record] pad states to " + dir + "/rec.txt\n"), std::string::npos) << log;
    }
    std::string text = read_file(dir + "/rec.txt");
    // The frames before 5 have no line, as the pad is still at rest; the replay gives the same
    // empty state there.
    EXPECT_EQ(text,
              "# PORT_RECORD: controller 1 as the game read it, one line per change (format: port/platform/input_script; "
              "the comment is the retrace count)\n"
              "5 A+CL 0 0 # vi 10\n"
              "9 A 0 0 # vi 18\n"
              "12 A 57 57 # vi 24\n"
              "20 - 0 80 # vi 40\n"
              "30 - 0 0 # vi 60\n"
              "31 START 0 0 # vi 62\n"
              "32 - 0 0 # vi 64\n"
              "40 - 0 -40 # vi 80\n"
              "45 - 0 0 # vi 90\n");
    ControllerEnv env((dir + "/rec.txt").c_str(), nullptr, nullptr);
    Pad pad = {0, 0, 0};
    // Compares every frame, not only those with a line, so a state that was held too long or ended
    // early would show.
    for (long f = 0; f < kFrames; f++) ASSERT_EQ(controller_read(f, &pad), recorded[f]) << "frame " << f;
}

// While the run goes on, the lines written so far reach the file when more
// than 59 retraces have passed since the last flush (one retrace a frame
// here): the first flush at 60, the next at 120.
TEST(ControllerInput, ARecordingReachesItsFileAtEachPeriodicFlush) {
    std::string dir = test_tmp_dir("input_flush_" + std::to_string(getpid()));
    const std::string path = dir + "/rec.txt";
    ControllerEnv env(nullptr, path.c_str(), write_events(dir + "/keys.ev", {key(5, 57, 1), key(70, 57, 0)}).c_str());
    testing::internal::CaptureStderr();
    const std::string header =
        "# PORT_RECORD: controller 1 as the game read it, one line per change (format: port/platform/input_script; "
        "the comment is the retrace count)\n";
    const std::string down = "5 A 0 0 # vi 5\n", up = "70 - 0 0 # vi 70\n";
    // A is pressed at 5 but reaches the file at 60; its release at 70 waits until 120. The header
    // is already there at 59, before the first flush.
    const struct {
        long frame;
        std::string text;
    } checks[] = {
        {59, header},
        {60, header + down},
        {119, header + down},
        {120, header + down + up},
    };
    Pad pad = {0, 0, 0};
    long f = 0;
    for (const auto& k : checks) {
        // f is not reset between checks, so each frame is read once and in order, as in a real
        // run.
        for (; f <= k.frame; f++) {
            port_input_replay(f, &pad.buttons, &pad.x, &pad.y);
            // Frame and retrace count are the same number here, unlike in controller_read, which
            // doubles it and would flush after half as many frames.
            port_input_record(f, f, &pad.buttons, &pad.x, &pad.y);
        }
        EXPECT_EQ(read_file(path), k.text) << "after frame " << k.frame;
    }
    // The log is not checked, but the capture has to end before another test can start one.
    testing::internal::GetCapturedStderr();
}

// A recording that cannot be written (a full disk) says so once, and stops.
TEST(ControllerInput, ARecordingThatCannotBeWrittenSaysSo) {
    std::string dir = test_tmp_dir("input_full_" + std::to_string(getpid()));
    std::vector<PortKeyEvent> events;
    // The button changes on every frame, so each of the 200 reads records a line of at least 15
    // bytes, about 3000 in all and well past the limit of 1000.
    for (uint32_t f = 0; f < 200; f++) events.push_back(key(f, 57, f % 2 == 0));  // A down, up, down...
    ControllerEnv env(nullptr, (dir + "/rec.txt").c_str(), write_events(dir + "/keys.ev", events).c_str());
    testing::internal::CaptureStderr();
    {
        FileSizeLimit full(1000);
        Pad pad = {0, 0, 0};
        for (long f = 0; f < 200; f++) controller_read(f, &pad);
    }
    std::string log = testing::internal::GetCapturedStderr();
    const std::string line = "[record] cannot write " + dir + "/rec.txt\n";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The first and last match are the same when the line appears once. Two failed searches would
    // be equal as well, so the check above that it appears at all is needed.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

// Bits without a name are written as one number after the names, and read
// back as the same bits.
TEST(ControllerInput, RecordedButtonsNameEveryBit) {
    char text[96];
    port_input_format_buttons(0, text, sizeof text);
    EXPECT_STREQ(text, "-");
    port_input_format_buttons(0xFFFF, text, sizeof text);
    // The fourteen names cover 0xFF3F; what is left of 0xFFFF is 0x00C0, written as a single
    // number for both bits.
    EXPECT_STREQ(text, "A+B+Z+START+DU+DD+DL+DR+L+R+CU+CD+CL+CR+0x00C0");
    port_input_format_buttons(0x0040, text, sizeof text);
    EXPECT_STREQ(text, "0x0040");
    InputScriptState s = {1234, 0x8008, 57, 57};
    port_input_format_line(&s, 2469, text, sizeof text);
    EXPECT_STREQ(text, "1234 A+CU 57 57 # vi 2469\n");
}

// A record file that cannot be written is reported once; the run goes on.
TEST(ControllerInput, AnUnwritableRecordFileIsReportedOnce) {
    std::string dir = test_tmp_dir("input_norec_" + std::to_string(getpid()));
    // The parent folders do not exist, so opening the file fails whatever rights the user running
    // the test has.
    std::string path = dir + "/no/such/folder/rec.txt";
    // The press and the release are two changes, which gives the recorder more than one occasion
    // to repeat its message.
    ControllerEnv env(nullptr, path.c_str(), write_events(dir + "/keys.ev", {key(1, 57, 1), key(2, 57, 0)}).c_str());
    testing::internal::CaptureStderr();
    Pad pad = {0, 0, 0};
    for (long f = 0; f < 4; f++) controller_read(f, &pad);
    std::string log = testing::internal::GetCapturedStderr();
    // The second search uses a shorter text, so a later message about any other path would also
    // break the equality.
    EXPECT_EQ(log.find("[record] cannot write " + path + "\n"), log.rfind("[record] cannot write")) << log;
    EXPECT_NE(log.find("[record] cannot write " + path + "\n"), std::string::npos) << log;
}
