// The keys from a recorded event file: the MENU gesture and its decisions,
// the press queue of the open menu, keys held across the menu, and the
// frames from which events apply; and the key devices through a fake.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "support/child.h"
#include "test_files.h"

namespace {

const uint16_t MENU = 1, UP = 103, RIGHT = 106, A = 57, B = 29, START = 28;

PortKeyEvent ev(uint32_t frame, uint32_t micros, uint16_t code, int32_t value) {
    return PortKeyEvent{frame, micros, 1, code, value};
}

// Keys from a file of the given events, read afresh.
struct KeyFile {
    explicit KeyFile(const std::vector<PortKeyEvent>& events) {
        std::string path = write_events(test_tmp_dir("keys_" + std::to_string(getpid())) + "/keys.ev", events);
        setenv("PORT_EVDEV", path.c_str(), 1);
        port_keys_forget();
    }
    ~KeyFile() {
        port_keys_forget();
        unsetenv("PORT_EVDEV");
    }
};

int32_t read_keys(long frame) {
    bool quit = false;
    return port_keys_read(frame, &quit);
}

// Reads frames 0..last and returns the log and whether the menu was asked for.
std::string run_frames(long last, bool* menu) {
    testing::internal::CaptureStderr();
    *menu = false;
    for (long f = 0; f <= last; f++) {
        read_keys(f);
        if (port_keys_take_menu_request()) *menu = true;
    }
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Keys, MenuGestureDecisions) {
    struct Case {
        const char* what;
        std::vector<PortKeyEvent> events;
        bool menu;
        std::string line;
    } cases[] = {
        {"MENU alone", {ev(1, 0, MENU, 1), ev(1, 500000, MENU, 0)}, true,
         "[keys] MENU hold at frame 1: 0.50 s, pressed 1 time, other keys none: the menu\n[keys] MENU alone: the menu\n"},
        {"a d-pad press during the hold",
         {ev(1, 0, MENU, 1), ev(1, 100000, UP, 1), ev(1, 200000, UP, 0), ev(1, 300000, MENU, 0)}, false,
         "pressed 1 time, other keys 103: no menu (another key during the hold)\n"},
        {"A already down", {ev(1, 0, A, 1), ev(1, 100000, MENU, 1), ev(1, 200000, MENU, 0), ev(1, 250000, A, 0)},
         false, "other keys 0: no menu (another key during the hold)\n"},
        {"a key still down beside one released (codes 24 and 31 share a byte)",
         {ev(1, 0, 24, 1), ev(1, 1, 31, 1), ev(1, 2, 24, 0), ev(1, 100000, MENU, 1), ev(1, 200000, MENU, 0),
          ev(1, 250000, 31, 0)},
         false, "other keys 0: no menu (another key during the hold)\n"},
        {"pressed twice in one hold",
         {ev(1, 0, MENU, 1), ev(1, 20000, MENU, 0), ev(1, 40000, MENU, 1), ev(1, 60000, MENU, 0)}, true,
         "0.06 s, pressed 2 times, other keys none: the menu\n"},
        {"eight other keys",
         {ev(1, 0, MENU, 1), ev(1, 1, 103, 1), ev(1, 2, 108, 1), ev(1, 3, 105, 1), ev(1, 4, 106, 1), ev(1, 5, 57, 1),
          ev(1, 6, 29, 1), ev(1, 7, 42, 1), ev(1, 8, 56, 1), ev(1, 9, 103, 0), ev(1, 10, 108, 0), ev(1, 11, 105, 0),
          ev(1, 12, 106, 0), ev(1, 13, 57, 0), ev(1, 14, 29, 0), ev(1, 15, 42, 0), ev(1, 16, 56, 0),
          ev(1, 17, MENU, 0)},
         false, "other keys 103 108 105 106 57 29 +2: no menu (another key during the hold)\n"},
    };
    for (const Case& c : cases) {
        KeyFile keys(c.events);
        bool menu = false;
        std::string log = run_frames(4, &menu);
        EXPECT_EQ(menu, c.menu) << c.what << "\n" << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(log.find("[keys] MENU hold"), log.rfind("[keys] MENU hold")) << c.what << ": one decision\n" << log;
    }
}

// The decision waits 60 ms after the release: a key pressed within them
// still cancels the menu.
TEST(Keys, MenuDecisionWaitsSixtyMillisecondsAfterTheRelease) {
    KeyFile keys({ev(1, 0, MENU, 1), ev(1, 100000, MENU, 0), ev(1, 150000, START, 1), ev(1, 170000, START, 0)});
    bool menu = false;
    std::string log = run_frames(3, &menu);
    EXPECT_FALSE(menu) << log;
    EXPECT_NE(log.find("no menu (another key during the hold)"), std::string::npos) << log;
}

// A code past the key codes (768 and up) is no key and changes nothing.
// The release is judged once at least 60 ms have passed; in an event file
// frame 1 ends at 1.999999 s.
TEST(Keys, MenuIsJudgedAtSixtyMillisecondsExactly) {
    for (uint32_t release : {939999u, 940000u}) {
        KeyFile keys({ev(1, 0, MENU, 1), ev(1, release, MENU, 0)});
        read_keys(0);
        read_keys(1);
        EXPECT_EQ(port_keys_take_menu_request(), release == 939999u) << release;
        read_keys(2);
        EXPECT_EQ(port_keys_take_menu_request(), release == 940000u) << release;
    }
}

TEST(Keys, EventsApplyFromTheirFrameOn) {
    KeyFile keys({ev(3, 0, A, 1), ev(4, 0, 768, 1), ev(4, 0, 0xFFFF, 1), ev(5, 0, B, 1), ev(5, 0, A, 0), ev(8, 0, B, 0)});
    std::vector<int32_t> want = {0, 0, 0, 0x10, 0x10, 0x20, 0x20, 0x20, 0, 0};
    for (long f = 0; f < (long)want.size(); f++) EXPECT_EQ(read_keys(f), want[f]) << "frame " << f;
}

// With the menu open presses are queued for it (16 at most) and kept out of
// the game's mask; a key still held when the menu closes stays out of it
// until released.
TEST(Keys, OpenMenuQueuesPressesAndHidesHeldKeys) {
    std::vector<PortKeyEvent> events = {ev(2, 0, UP, 1), ev(2, 1, UP, 0), ev(2, 2, A, 1)};
    for (uint32_t i = 0; i < 20; i++) events.push_back(ev(3, i * 2, RIGHT, 1)), events.push_back(ev(3, i * 2 + 1, RIGHT, 0));
    events.push_back(ev(6, 0, A, 0));
    events.push_back(ev(7, 0, A, 1));
    KeyFile keys(events);
    EXPECT_EQ(read_keys(0), 0);
    port_keys_reset(1);
    EXPECT_EQ(port_keys_next_press(2), 0x0001);  // up
    EXPECT_EQ(port_keys_next_press(2), 0x0010);  // A
    EXPECT_EQ(port_keys_next_press(2), 0);
    int rights = 0;
    while (port_keys_next_press(3) == 0x0008) rights++;
    EXPECT_EQ(rights, 16);
    port_keys_reset(0);
    EXPECT_EQ(read_keys(4), 0) << "A is held since the menu";
    EXPECT_EQ(read_keys(6), 0);
    EXPECT_EQ(read_keys(7), 0x0010) << "pressed again after the menu";
}

TEST(Keys, ExitGameIsAQuitAndStopsTheMenu) {
    KeyFile keys({ev(1, 0, MENU, 1), ev(1, 100000, MENU, 0)});
    testing::internal::CaptureStderr();
    bool quit = false;
    port_keys_read(0, &quit);
    EXPECT_FALSE(quit);
    port_keys_exit_game();
    port_keys_read(3, &quit);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(quit);
    EXPECT_FALSE(port_keys_take_menu_request());
    EXPECT_NE(log.find("[keys] EXIT GAME: quitting\n"), std::string::npos) << log;
    EXPECT_NE(log.find(": no menu (quitting)\n"), std::string::npos) << log;
}

TEST(Keys, WithoutPlayModeOrEventFileThereAreNoKeys) {
    unsetenv("PORT_EVDEV");
    setenv("PORT_PLAY", "0", 1);
    port_keys_forget();
    EXPECT_EQ(read_keys(0), -1);
    EXPECT_EQ(read_keys(1), -1);
    unsetenv("PORT_PLAY");
    port_keys_forget();
}

TEST(Keys, AnUnreadableEventFileIsFatal) {
    if (in_scenario("no-file")) {
        read_keys(0);
        return;
    }
    std::string path = test_tmp_dir("keys_fatal_" + std::to_string(getpid())) + "/none.ev";
    ChildResult r = run_scenario("Keys.AnUnreadableEventFileIsFatal", "no-file", {{"PORT_EVDEV", path}});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("[port] FATAL: [keys] cannot read " + path + "\n"), std::string::npos) << r.err;
}

// ---- The key devices, played by a fake ----

namespace {

struct FakeKeys {
    std::vector<PortKeyEvent> queue;  // delivered at the next poll
    uint8_t down[96] = {};            // what EVIOCGKEY reports
};
FakeKeys fake_keys;

int fake_evdev_open(const char* path) {
    std::string p = path;
    if (p == "/dev/input/event0") return open("/dev/null", O_RDONLY | O_CLOEXEC);
    errno = p == "/dev/input/event3" ? EACCES : ENOENT;
    return -1;
}
int fake_evdev_name(int, char* name, size_t size) {
    snprintf(name, size, "fake-pad");
    return 0;
}
int fake_evdev_keys(int, uint8_t* bits, size_t size) {
    memcpy(bits, fake_keys.down, size < sizeof fake_keys.down ? size : sizeof fake_keys.down);
    return 0;
}
int fake_evdev_monotonic(int) { return 0; }
long fake_evdev_read(int, void* buf, size_t size) {
    size_t n = std::min(fake_keys.queue.size(), size / sizeof(PortKeyEvent));
    if (n == 0) {
        errno = EAGAIN;
        return -1;
    }
    memcpy(buf, fake_keys.queue.data(), n * sizeof(PortKeyEvent));
    fake_keys.queue.erase(fake_keys.queue.begin(), fake_keys.queue.begin() + (long)n);
    return (long)(n * sizeof(PortKeyEvent));
}

const PortDevices fake_key_devices = {
    fake_evdev_open, fake_evdev_name, fake_evdev_keys, fake_evdev_monotonic, fake_evdev_read,
    port_devices_linux.fb_open, port_devices_linux.fb_get_var, port_devices_linux.fb_put_var,
    port_devices_linux.fb_get_fix, port_devices_linux.fb_pan, port_devices_linux.fb_wait_vsync,
    port_devices_linux.fb_map, port_devices_linux.monitors_reread,
};

void set_down(uint16_t code, bool down) {
    if (down)
        fake_keys.down[code / 8] |= (uint8_t)(1u << (code % 8));
    else
        fake_keys.down[code / 8] &= (uint8_t)~(1u << (code % 8));
}

// An event of the device's monotonic clock, `ago_us` before now.
PortKeyEvent at(uint64_t ago_us, uint16_t code, int32_t value) {
    uint64_t t = port_now_ns() / 1000 - ago_us;
    return PortKeyEvent{(uint32_t)(t / 1000000), (uint32_t)(t % 1000000), 1, code, value};
}

// The same, `us` after now.
PortKeyEvent ahead(uint64_t us, uint16_t code, int32_t value) {
    uint64_t t = port_now_ns() / 1000 + us;
    return PortKeyEvent{(uint32_t)(t / 1000000), (uint32_t)(t % 1000000), 1, code, value};
}

struct KeyDevices {
    KeyDevices() {
        unsetenv("PORT_EVDEV");
        setenv("PORT_PLAY", "1", 1);
        fake_keys = FakeKeys();
        port_devices_use(&fake_key_devices);
        port_keys_forget();
    }
    ~KeyDevices() {
        port_keys_forget();
        port_devices_use(nullptr);
        unsetenv("PORT_PLAY");
    }
};

}  // namespace

// Keys already down at the start count; a key that the device still reports
// down at the MENU release cancels the menu; MENU alone opens it.
TEST(Keys, DevicesPolledWithTheirKeysAlreadyDown) {
    if (in_scenario("devices")) {
        KeyDevices devices;
        set_down(A, true);
        EXPECT_EQ(read_keys(0), 0x0010);
        fake_keys.queue = {at(900000, A, 0), at(800000, MENU, 1)};
        set_down(A, false);
        EXPECT_EQ(read_keys(1), 0x4000);
        // MENU up, with the device reporting B down (an event this program
        // did not see).
        fake_keys.queue = {at(500000, MENU, 0)};
        set_down(B, true);
        EXPECT_EQ(read_keys(2), 0);
        EXPECT_FALSE(port_keys_take_menu_request());
        set_down(B, false);
        fake_keys.queue = {at(400000, MENU, 1), at(300000, MENU, 0)};
        read_keys(3);
        EXPECT_TRUE(port_keys_take_menu_request());
        // The release is judged on the devices' clock: not before 60 ms after it
        // (stamped 200 ms ahead here, so that a slow run cannot reach them).
        fake_keys.queue = {at(100000, MENU, 1), ahead(200000, MENU, 0)};
        read_keys(3);
        EXPECT_FALSE(port_keys_take_menu_request());
        usleep(300000);
        read_keys(3);
        EXPECT_TRUE(port_keys_take_menu_request());
        // A quit signal: caught, reported once, and a quit from then on.
        bool quit = false;
        raise(SIGTERM);
        port_keys_read(4, &quit);
        EXPECT_TRUE(quit);
        port_keys_read(5, &quit);
        EXPECT_TRUE(port_keys_quit_requested());
        fprintf(stderr, "second signal next\n");
        raise(SIGTERM);  // the default action now
        fprintf(stderr, "still here\n");
        return;
    }
    ChildResult r = run_scenario("Keys.DevicesPolledWithTheirKeysAlreadyDown", "devices", {{"PORT_LOG", "", true}});
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    // The scenario ends by its signal whatever its checks found: their failures
    // are read from its output.
    EXPECT_EQ(r.out.find("Failure"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("Failure"), std::string::npos) << r.err;
    for (const char* line : {"[keys] /dev/input/event3: Permission denied\n", "[keys] /dev/input/event0 (fake-pad)\n",
                             "other keys none: no menu (a key still down at the release)\n",
                             "[keys] MENU alone: the menu\n", "[keys] signal 15: quitting\n", "second signal next\n"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(r.err.find("[keys] signal 15: quitting"), r.err.rfind("[keys] signal 15: quitting")) << r.err;
    EXPECT_EQ(r.err.find("still here"), std::string::npos) << r.err;
}

// A device whose buffer ran over says so with SYN_DROPPED and loses events
// up to the next SYN_REPORT: the keys are then read again from the device,
// so a lost release neither leaves its key held nor blocks the MENU gesture.
TEST(Keys, DroppedEventsAreFollowedByTheDevicesKeyState) {
    if (in_scenario("dropped")) {
        KeyDevices devices;
        EXPECT_EQ(read_keys(0), 0);
        const PortKeyEvent dropped = {0, 0, 0, 3, 0}, report = {0, 0, 0, 0, 0};
        // A and B pressed; the device then dropped B's release and A's; what
        // follows the drop up to its report is the tail of a lost packet.
        fake_keys.queue = {at(900000, A, 1), at(890000, B, 1), dropped, at(700000, START, 1), report};
        EXPECT_EQ(read_keys(1), 0) << "nothing is held any more";
        fake_keys.queue = {at(500000, UP, 1)};
        set_down(UP, true);
        EXPECT_EQ(read_keys(2), 0x0001) << "events after the report apply again";
        fake_keys.queue = {dropped, report};
        EXPECT_EQ(read_keys(2), 0x0001) << "a key the device still reports down stays held";
        fake_keys.queue = {at(450000, UP, 0), at(400000, MENU, 1), at(300000, MENU, 0)};
        set_down(UP, false);
        read_keys(3);
        EXPECT_TRUE(port_keys_take_menu_request());
        // MENU's release lost in a drop: that hold is dropped with it, so the
        // next MENU pressed alone still opens the menu.
        fake_keys.queue = {at(250000, MENU, 1), dropped,           report,           at(200000, UP, 1),
                           at(190000, UP, 0),   at(100000, MENU, 1), at(90000, MENU, 0)};
        read_keys(4);
        EXPECT_TRUE(port_keys_take_menu_request());
        return;
    }
    ChildResult r =
        run_scenario("Keys.DroppedEventsAreFollowedByTheDevicesKeyState", "dropped", {{"PORT_LOG", "", true}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string line =
        "[keys] an input device dropped events (read too late): the keys held read again from the devices\n";
    size_t first = r.err.find(line);
    EXPECT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(line, first + 1), std::string::npos) << "one line for each drop\n" << r.err;
}
