// Processor clock control, against a fake handheld: a folder of plain files
// for cpufreq, the second core and the device model, and a plain 4096-byte
// file for the PLL's register page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/watch.h"
#include "support/child.h"
#include "fake_handheld.h"
#include "test_files.h"

namespace {

bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

const char* scenario() {
    const char* s = getenv("TAMSEL_TEST_SCENARIO");
    return s != nullptr ? s : "";
}

std::string test_name() {
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return "clock_" + name;
}

class CpuClock : public testing::Test {
protected:
    FakeHandheld dev;
    // The watch thread a screen test of this process started would feed the
    // clock four times a second: held for the test, which drives the clock
    // itself.
    void SetUp() override {
        port_watch_hold(true);
        dev.create(test_name());
        dev.use();
    }
    // Leaves the clock code inactive, so the restore registered with atexit
    // has nothing to do when the test program ends.
    void TearDown() override {
        dev.use();
        port_watch_hold(false);
        port_clock_now = port_now_ns;
    }
};

struct LoggedResult {
    int32_t value;
    std::string log;
};

LoggedResult set_logged(int32_t mhz, const char* label = "test") {
    testing::internal::CaptureStderr();
    int32_t v = port_clock_set(mhz, label);
    return {v, testing::internal::GetCapturedStderr()};
}

}  // namespace

TEST_F(CpuClock, FixedClock) {
    struct Case {
        int32_t mhz;
        int32_t target;
        int32_t now_mhz;  // the PLL read back: returned
        int direct;       // last field of the state file
        const char* setspeed;
        const char* min_freq;
        const char* max_freq;
        uint32_t word;     // PLL frequency word afterwards
        uint16_t divider;  // register 0x464 afterwards
        const char* how;
    };
    const Case cases[] = {
        {1200, 1200, 1200, 0, "1200000", "800000\n", "1200000", WORD_1200, 0xA1, "by cpufreq"},
        {1600, 1600, 1600, 1, "1200000", "800000\n", "1200000", WORD_1600, 0xA1, "written directly"},
        {2000, 1800, 1800, 1, "1200000", "800000\n", "1200000", WORD_1800, 0xA1, "written directly"},
        {1, 400, 400, 0, "400000", "400000", "1000000\n", WORD_400, 0xA3, "by cpufreq"},
        // Within 10 MHz of the PLL's clock: the PLL is left as it is.
        {1005, 1005, 1000, 0, "1005000", "800000\n", "1005000", WORD_1000, 0xA1, "by cpufreq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mhz);
        dev.create(test_name());
        dev.use();
        LoggedResult r = set_logged(c.mhz);
        EXPECT_EQ(r.value, c.now_mhz);
        char line[256];
        snprintf(line, sizeof line,
                 "[clock] %d MHz (test): was governor ondemand, min 800000, max 1000000, clock 1000 MHz; now governor "
                 "userspace, setspeed %s kHz, the PLL %s, clock %d MHz\n",
                 c.target, c.setspeed, c.how, c.now_mhz);
        EXPECT_EQ(r.log, line);
        EXPECT_EQ(read_file(dev.path("tamsel-clock.saved")),
                  "ondemand 800000 1000000 1000000 1000 " + std::to_string(c.direct) + "\n");
        EXPECT_EQ(read_file(dev.path("tamsel-clock.mhz")), std::to_string(c.target) + "\n");
        EXPECT_EQ(dev.cpufreq("scaling_governor"), "userspace");
        EXPECT_EQ(dev.cpufreq("scaling_setspeed"), c.setspeed);
        EXPECT_EQ(dev.cpufreq("scaling_min_freq"), c.min_freq);
        EXPECT_EQ(dev.cpufreq("scaling_max_freq"), c.max_freq);
        EXPECT_EQ(dev.target_word(), c.word);
        EXPECT_EQ(dev.current_word(), c.word);
        EXPECT_EQ(dev.reg(0x464), c.divider);
        if (c.word != WORD_1000) {
            EXPECT_EQ(dev.reg(0x550), 1);
            EXPECT_EQ(dev.reg(0x55C), 15);
            EXPECT_EQ(dev.reg(0x560), 1);
            EXPECT_EQ(dev.reg(0x564), 0x1000);
        } else {
            EXPECT_EQ(dev.reg(0x550), 0) << "the PLL was programmed";
        }
    }
}

TEST_F(CpuClock, LeftAloneWithItsReason) {
    struct Case {
        const char* what;
        int32_t mhz;
        const char* line;
    };
    const Case cases[] = {
        {"", 0, "[clock] left alone (PORT_CPU_MHZ: 0)\n"},
        {"no model", 1200, "[clock] left alone (not a Miyoo Mini or Mini Plus)\n"},
        {"model 285", 1200, "[clock] left alone (not a Miyoo Mini or Mini Plus)\n"},
        {"no governor", 1200, "[clock] left alone (cpufreq not readable)\n"},
        {"empty speed", 1200, "[clock] left alone (cpufreq not readable)\n"},
        {"no page", 1200, "[clock] left alone (the PLL cannot be read: no /dev/mem)\n"},
        {"empty page", 1200, "[clock] left alone (the PLL cannot be read: no /dev/mem)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.create(test_name());
        std::string what = c.what;
        if (what == "no model") unlink(dev.path("deviceModel").c_str());
        if (what == "model 285") write_file(dev.path("deviceModel"), "285\n");
        if (what == "no governor") unlink((dev.dir + "/cpufreq/scaling_governor").c_str());
        if (what == "empty speed") dev.cpufreq("scaling_cur_freq", "");
        if (what == "no page") unlink(dev.path("pll").c_str());
        if (what == "empty page") write_file(dev.path("pll"), std::string(4096, '\0'));
        dev.use();
        LoggedResult r = set_logged(c.mhz, "PORT_CPU_MHZ");
        EXPECT_EQ(r.value, 0);
        EXPECT_EQ(r.log, c.line);
        EXPECT_FALSE(exists(dev.path("tamsel-clock.saved")));
        EXPECT_FALSE(exists(dev.path("tamsel-clock.mhz")));
        if (what != "no governor") EXPECT_EQ(dev.cpufreq("scaling_governor"), "ondemand\n");
    }
}

// A machine with none of the handheld's files: one line says why, and
// nothing else of the clock code speaks or acts for the rest of the run.
TEST_F(CpuClock, NotAHandheldSaysSoOnce) {
    std::string empty = test_tmp_dir(test_name() + "_empty");
    std::string cpufreq = empty + "/cpufreq", online = empty + "/online", model = empty + "/deviceModel",
                mem = empty + "/mem", saved = empty + "/saved", mhz = empty + "/mhz";
    PortClockPaths p = {cpufreq.c_str(), online.c_str(), model.c_str(), mem.c_str(), 0, saved.c_str(), mhz.c_str()};
    port_clock_use_paths(&p);
    testing::internal::CaptureStderr();
    port_clock_auto_init(0, 0);
    for (int i = 0; i < 3; i++) port_clock_auto_step(10, 5, 30000, 0);
    port_clock_after_wake(1, 0);
    port_clock_restore_at_exit();
    port_clock_restore_crash();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[clock] left alone (not a Miyoo Mini or Mini Plus)\n");
    EXPECT_FALSE(exists(saved));
    EXPECT_FALSE(exists(mhz));
}

// The state found at the first set is saved before anything changes, also
// when the PLL's word is only in its byte registers; later sets keep it.
TEST_F(CpuClock, FoundStateIsSavedFirst) {
    dev.set_reg(0x548, 0);
    dev.set_reg(0x54C, 0);
    dev.set_reg(0x580, WORD_1000 & 0xff);
    dev.set_reg(0x582, (WORD_1000 >> 8) & 0xff);
    dev.set_reg(0x584, WORD_1000 >> 16);
    EXPECT_EQ(set_logged(1200).value, 1200);
    EXPECT_EQ(read_file(dev.path("tamsel-clock.saved")), "ondemand 800000 1000000 1000000 1000 0\n");
    struct stat st;
    ASSERT_EQ(lstat(dev.path("tamsel-clock.saved").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    LoggedResult r = set_logged(1600);
    EXPECT_EQ(r.value, 1600);
    EXPECT_NE(r.log.find("was governor ondemand, min 800000, max 1000000, clock 1000 MHz"), std::string::npos) << r.log;
    EXPECT_EQ(read_file(dev.path("tamsel-clock.saved")), "ondemand 800000 1000000 1000000 1000 1\n");
    EXPECT_FALSE(exists(dev.path("tamsel-clock.saved.new")));
    EXPECT_FALSE(exists(dev.path("tamsel-clock.mhz.new")));
}

// A state file that a crashed run left holds the clock from before that run:
// the new run keeps it and puts that state back. One that is not sound is
// replaced by the state found now.
TEST_F(CpuClock, StateFileOfACrashedRunIsKept) {
    struct Case {
        const char* earlier;
        bool kept;
    };
    const Case cases[] = {
        {"performance 600000 1100000 1100000 1300 1\n", true},
        {"performance 600000 1100000\n", false},
        {"performance 600000 1100000 1100000 5000 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.earlier);
        dev.create(test_name());
        dev.use();
        write_file(dev.path("tamsel-clock.saved"), c.earlier);
        LoggedResult r = set_logged(1200);
        EXPECT_EQ(r.value, 1200);
        std::string expected = c.kept ? c.earlier : "ondemand 800000 1000000 1000000 1000 0\n";
        EXPECT_EQ(read_file(dev.path("tamsel-clock.saved")), expected);
        EXPECT_EQ(r.log.find("from an earlier run kept") != std::string::npos, c.kept) << r.log;

        testing::internal::CaptureStderr();
        port_clock_restore_at_exit();
        std::string log = testing::internal::GetCapturedStderr();
        if (c.kept) {
            EXPECT_EQ(log,
                      "[clock] restored: governor performance, min 600000, max 1100000, clock 1300 MHz (found: "
                      "performance, 600000, 1100000, 1300 MHz)\n");
            EXPECT_EQ(dev.cpufreq("scaling_setspeed"), "1100000");
            EXPECT_EQ(dev.target_word(), WORD_1300);
        } else {
            EXPECT_EQ(dev.cpufreq("scaling_governor"), "ondemand");
            EXPECT_EQ(dev.target_word(), WORD_1200) << "written by cpufreq: not put back";
        }
        EXPECT_FALSE(exists(dev.path("tamsel-clock.saved")));
        EXPECT_FALSE(exists(dev.path("tamsel-clock.mhz")));
    }
}

// Names planted beside the state files are replaced, never written through.
TEST_F(CpuClock, PlantedNewNamesAreNotFollowed) {
    write_file(dev.path("victim"), "victim\n");
    ASSERT_EQ(symlink(dev.path("victim").c_str(), dev.path("tamsel-clock.saved.new").c_str()), 0);
    ASSERT_EQ(symlink(dev.path("victim").c_str(), dev.path("tamsel-clock.mhz.new").c_str()), 0);
    EXPECT_EQ(set_logged(1200).value, 1200);
    EXPECT_EQ(read_file(dev.path("victim")), "victim\n");
    EXPECT_EQ(read_file(dev.path("tamsel-clock.saved")), "ondemand 800000 1000000 1000000 1000 0\n");
    EXPECT_EQ(read_file(dev.path("tamsel-clock.mhz")), "1200\n");
    struct stat st;
    ASSERT_EQ(lstat(dev.path("tamsel-clock.mhz").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Child side: set a clock and end the program normally.
TEST(CpuClockChild, SetAndExit) {
    if (strcmp(scenario(), "set and exit") != 0) GTEST_SKIP() << "runs as a child of the clock tests";
    FakeHandheld dev;
    dev.dir = getenv("TAMSEL_TEST_FAKE");
    dev.use();
    EXPECT_EQ(port_clock_set(1600, "test"), 1600);
}

TEST_F(CpuClock, RestoredAtExit) {
    ChildResult r = run_child(self_path(), {"--gtest_filter=CpuClockChild.SetAndExit"},
                              {{"TAMSEL_TEST_SCENARIO", "set and exit"}, {"TAMSEL_TEST_FAKE", dev.dir}});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(
        r.err.find("[clock] restored: governor ondemand, min 800000, max 1000000, clock 1000 MHz (found: ondemand, "
                   "800000, 1000000, 1000 MHz)\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("at exit"), std::string::npos) << "no watch thread ticked: no report";
    EXPECT_EQ(dev.cpufreq("scaling_governor"), "ondemand");
    EXPECT_EQ(dev.cpufreq("scaling_setspeed"), "1000000");
    EXPECT_EQ(dev.cpufreq("scaling_min_freq"), "800000");
    EXPECT_EQ(dev.cpufreq("scaling_max_freq"), "1000000");
    EXPECT_EQ(dev.target_word(), WORD_1000);
    EXPECT_EQ(dev.current_word(), WORD_1000);
    EXPECT_FALSE(exists(dev.path("tamsel-clock.saved")));
    EXPECT_FALSE(exists(dev.path("tamsel-clock.mhz")));
}

// Whichever restore comes first does it; after it nothing changes the clock.
TEST_F(CpuClock, OneRestoreThenNoChange) {
    for (int crash_first = 0; crash_first < 2; crash_first++) {
        SCOPED_TRACE(crash_first ? "crash path first" : "exit path first");
        dev.create(test_name());
        dev.use();
        port_clock_auto_init(1300, 1600);  // above the cap: the PLL is written directly
        EXPECT_EQ(dev.target_word(), WORD_1300);
        testing::internal::CaptureStderr();
        if (crash_first) port_clock_restore_crash();
        port_clock_restore_at_exit();
        port_clock_restore_at_exit();
        port_clock_restore_crash();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(count_of(log, "[clock] restored"), 1) << log;
        EXPECT_EQ(count_of(log, "[clock] restored (crash or watchdog path)\n"), crash_first) << log;
        EXPECT_EQ(dev.cpufreq("scaling_governor"), "ondemand");
        EXPECT_EQ(dev.target_word(), WORD_1000);

        // Late frames and a changed governor after the restore: left as they are.
        dev.cpufreq("scaling_governor", "performance\n");
        testing::internal::CaptureStderr();
        for (int i = 0; i < 4; i++) port_clock_auto_step(10, 8, 30000, 0);
        port_clock_after_wake(1, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(dev.cpufreq("scaling_governor"), "performance\n");
        EXPECT_EQ(dev.target_word(), WORD_1000);
        EXPECT_FALSE(exists(dev.path("tamsel-clock.mhz")));
    }
}

// A second quit signal or the watchdog while the exit's restore is under way
// (here held in the write of scaling_max_freq, a FIFO nobody reads yet): the
// process ends right after the crash path, so that path must not return
// before a restore has run to its end.
TEST_F(CpuClock, CrashPathDuringTheExitRestoreRestoresItself) {
    port_clock_auto_init(1300, 1600);
    ASSERT_EQ(dev.target_word(), WORD_1300);
    std::string max_freq = dev.dir + "/cpufreq/scaling_max_freq";
    ASSERT_EQ(unlink(max_freq.c_str()), 0);
    ASSERT_EQ(mkfifo(max_freq.c_str(), 0644), 0);

    testing::internal::CaptureStderr();
    std::thread exiting([] { port_clock_restore_at_exit(); });
    // The exit's restore puts the PLL back first, then blocks at the FIFO.
    for (int t = 0; t < 5000 && dev.target_word() != WORD_1000; t++) usleep(1000);
    usleep(100000);
    // The crash path's own restore begins with the PLL too: set it off again
    // so that the moment it starts can be seen, however slow the machine.
    dev.set_pll_word(WORD_1300);
    std::atomic<bool> crash_returned{false};
    std::thread crash([&] {
        port_clock_restore_crash();
        crash_returned = true;
    });
    for (int t = 0; t < 20000 && dev.target_word() != WORD_1000; t++) usleep(1000);
    ASSERT_EQ(dev.target_word(), WORD_1000) << "the crash path did not restore while the exit's restore was held";
    usleep(100000);
    bool returned_early = crash_returned;

    // Lets every write through; the exit report's read finds a line.
    int reader = open(max_freq.c_str(), O_RDONLY | O_NONBLOCK);
    int writer = open(max_freq.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "1000000\n", 8), 8);
    crash.join();
    exiting.join();
    close(writer);
    close(reader);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(returned_early) << "the crash path returned while the exit's restore was held";
    EXPECT_EQ(count_of(log, "[clock] restored (crash or watchdog path)\n"), 1) << log;
    EXPECT_EQ(dev.cpufreq("scaling_governor"), "ondemand");
    EXPECT_EQ(dev.target_word(), WORD_1000);
}

// --clock-restore trusts the state file only with a clock the handheld runs
// at and a governor name of letters.
TEST_F(CpuClock, RestoreFromTheStateFile) {
    struct Case {
        const char* saved;  // nullptr: no state file
        const char* model;
        int status;
        const char* line;  // the state file's path stands for %s
        bool restored;
    };
    const Case cases[] = {
        {nullptr, "283", 0, "[clock] nothing to restore (no %s)\n", false},
        {"performance 600000 1100000\n", "283", 1, "[clock] %s unreadable or not a Miyoo: left as is\n", false},
        {"performance 600000 1100000 1100000 1300 1\n", "285", 1, "[clock] %s unreadable or not a Miyoo: left as is\n",
         false},
        {"performance 600000 1100000 1100000 1801 1\n", "283", 1, nullptr, false},
        {"performance 600000 1100000 1100000 399 0\n", "283", 1, nullptr, false},
        {"performance 600000 1100000 1100000 1300 2\n", "283", 1, nullptr, false},
        {"on-demand 600000 1100000 1100000 1300 1\n", "283", 1, nullptr, false},
        {"../../x 600000 1100000 1100000 1300 1\n", "283", 1, nullptr, false},
        {"performance 600000 1100000 1100000 1300 1\n", "354", 0,
         "[clock] restored from %s (the program had not): governor userspace -> performance, clock 1600 -> 1300 MHz, "
         "min 600000, max 1100000\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saved ? c.saved : "no state file");
        dev.create(test_name());
        // As a run at 1600 MHz left it.
        dev.cpufreq("scaling_governor", "userspace\n");
        dev.set_pll_word(WORD_1600);
        write_file(dev.path("deviceModel"), c.model);
        if (c.saved != nullptr) write_file(dev.path("tamsel-clock.saved"), c.saved);
        write_file(dev.path("tamsel-clock.mhz"), "1600\n");
        dev.use();
        testing::internal::CaptureStderr();
        int status = port_clock_restore_saved();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        if (c.line != nullptr) {
            char line[512];
            snprintf(line, sizeof line, c.line, dev.path("tamsel-clock.saved").c_str());
            EXPECT_EQ(log, line);
        } else {
            EXPECT_EQ(log.rfind("[clock] ", 0), 0u) << log;
            EXPECT_NE(log.find("left as is\n"), std::string::npos) << log;
            EXPECT_EQ(count_of(log, "\n"), 1) << log;
        }
        EXPECT_EQ(exists(dev.path("tamsel-clock.saved")), c.saved != nullptr && !c.restored);
        EXPECT_EQ(exists(dev.path("tamsel-clock.mhz")), !c.restored);
        EXPECT_EQ(dev.cpufreq("scaling_governor"), c.restored ? "performance" : "userspace\n");
        EXPECT_EQ(dev.target_word(), c.restored ? WORD_1300 : WORD_1600);
        if (c.restored) {
            EXPECT_EQ(dev.cpufreq("scaling_min_freq"), "600000");
            EXPECT_EQ(dev.cpufreq("scaling_max_freq"), "1100000");
            EXPECT_EQ(dev.cpufreq("scaling_setspeed"), "1100000");
        }
    }
}

namespace {

struct Period {
    int frames, late, longest_us, paused;
};

std::string feed(const std::vector<Period>& periods) {
    testing::internal::CaptureStderr();
    for (const Period& p : periods) port_clock_auto_step(p.frames, p.late, p.longest_us, p.paused);
    return testing::internal::GetCapturedStderr();
}

std::vector<Period> repeat(const Period& p, int n) { return std::vector<Period>((size_t)n, p); }

int clock_now(const FakeHandheld& dev) { return atoi(read_file(dev.path("tamsel-clock.mhz")).c_str()); }

}  // namespace

TEST_F(CpuClock, AutomaticSteps) {
    struct Case {
        const char* what;
        int32_t min, max;
        int start;
        std::vector<Period> periods;
        int end;
        const char* line;  // the last line logged, or "" for none
    };
    const Period quiet_fast = {10, 0, 10000, 0};
    const Period quiet_slow = {10, 0, 30000, 0};
    const Case cases[] = {
        {"2 of 10 late in half a second", 800, 1600, 1200, {{5, 1, 9000, 0}, {5, 1, 9000, 0}}, 1300,
         "[clock] auto: 1200 -> 1300 MHz (2 of 10 frames late in 0.5 s)\n"},
        {"3 of 10 late: two steps", 800, 1600, 1200, {{5, 1, 9000, 0}, {5, 2, 9000, 0}}, 1400,
         "[clock] auto: 1200 -> 1400 MHz (3 of 10 frames late in 0.5 s)\n"},
        {"the first period alone", 800, 1600, 1200, {{10, 2, 9000, 0}}, 1300,
         "[clock] auto: 1200 -> 1300 MHz (2 of 10 frames late in 0.25 s)\n"},
        {"no higher than the highest", 800, 1300, 1200, {{5, 1, 9000, 0}, {5, 2, 9000, 0}}, 1300,
         "[clock] auto: 1200 -> 1300 MHz (3 of 10 frames late in 0.5 s)\n"},
        {"a pause clears the window", 800, 1600, 1200, {{5, 1, 9000, 0}, {0, 0, 0, 1}, {5, 1, 9000, 0}}, 1200, ""},
        {"the defaults", 0, 0, 1200, {}, 1200, ""},
        {"from 1000 when both limits are 1000", 1500, 1000, 1000, {}, 1000, ""},
        {"a minimum above 1200", 1400, 1800, 1400, {}, 1400, ""},
        {"quiet and fast: one step down", 800, 1600, 1200, repeat(quiet_fast, 4), 1100,
         "[clock] auto: 1200 -> 1100 MHz (1 s with no late frame; the renderer's longest 10.0 ms, 10.9 at 1100)\n"},
        {"three quiet periods are not enough", 800, 1600, 1200, repeat(quiet_fast, 3), 1200, ""},
        {"the renderer would be too slow", 800, 1600, 1200, repeat(quiet_slow, 6), 1200, ""},
        {"too few frames", 800, 1600, 1200, repeat({2, 0, 10000, 0}, 6), 1200, ""},
        {"single late frames: neither way", 800, 1600, 1200,
         {{10, 1, 10000, 0}, {10, 0, 10000, 0}, {10, 1, 10000, 0}, {10, 0, 10000, 0}, {10, 1, 10000, 0},
          {10, 0, 10000, 0}},
         1200, ""},
        {"no lower than the lowest", 1200, 1600, 1200, repeat(quiet_fast, 8), 1200, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dev.create(test_name());
        dev.use();
        testing::internal::CaptureStderr();
        port_clock_auto_init(c.min, c.max);
        std::string init = testing::internal::GetCapturedStderr();
        EXPECT_EQ(clock_now(dev), c.start);
        std::string log = feed(c.periods);
        EXPECT_EQ(clock_now(dev), c.end);
        size_t last = log.rfind('\n', log.size() >= 2 ? log.size() - 2 : 0);
        std::string last_line = log.empty() ? "" : last == std::string::npos ? log : log.substr(last + 1);
        EXPECT_EQ(last_line, c.line) << log;
        if (std::string(c.what) == "the defaults")
            EXPECT_NE(init.find("(PORT_CPU_MHZ=auto: 800 to 1600 MHz by the frames, renderer limit 27 ms)"),
                      std::string::npos)
                << init;
    }
}

// A step down that late frames undo within 3 s makes the next one wait for
// twice as many quiet periods; one undone later changes nothing.
TEST_F(CpuClock, StepDownThatDoesNotHold) {
    struct Case {
        int quiet_before_late;  // periods at the lower clock before the late one
        bool held;
        int quiet_needed_after;
    };
    const Case cases[] = {{7, false, 8}, {11, false, 8}, {12, true, 4}};
    // 24.6 ms at 1200 MHz predicts 26.8 ms at 1100, within 27; but 27.1 at 1000.
    const Period quiet = {10, 0, 24600, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quiet_before_late);
        dev.create(test_name());
        dev.use();
        port_clock_auto_init(800, 1600);
        feed(repeat(quiet, 4));
        ASSERT_EQ(clock_now(dev), 1100);
        feed(repeat(quiet, c.quiet_before_late));
        ASSERT_EQ(clock_now(dev), 1100);
        std::string log = feed({{10, 2, 24600, 0}});
        EXPECT_EQ(clock_now(dev), 1200);
        EXPECT_EQ(log, std::string("[clock] auto: 1100 -> 1200 MHz (2 of 20 frames late in 0.5 s)") +
                           (c.held ? "" : "; the step down did not hold: waiting longer") + "\n");
        feed(repeat(quiet, c.quiet_needed_after - 1));
        EXPECT_EQ(clock_now(dev), 1200);
        feed({quiet});
        EXPECT_EQ(clock_now(dev), 1100);
    }
}

TEST_F(CpuClock, SetAgainAfterAWake) {
    ASSERT_EQ(set_logged(1200).value, 1200);
    auto wake = [](int bits, int screen_off) {
        testing::internal::CaptureStderr();
        port_clock_after_wake(bits, screen_off);
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(wake(1, 0), "[clock] after the wake: 1200 MHz as set (governor userspace)\n");
    EXPECT_EQ(wake(0, 0), "");

    // The firmware took the clock back while the system slept.
    auto take_back = [this] {
        dev.cpufreq("scaling_governor", "ondemand\n");
        dev.cpufreq("scaling_setspeed", "<unsupported>\n");
        dev.set_pll_word(WORD_1000);
        write_file(dev.path("cpu1_online"), "0\n");
    };
    take_back();
    EXPECT_EQ(wake(1, 1), "") << "nothing while the screen is off";
    EXPECT_EQ(dev.cpufreq("scaling_governor"), "ondemand\n");
    EXPECT_EQ(
        wake(1, 0),
        "[clock] set again after the wake: governor ondemand -> userspace, setspeed -1 -> 1200000 kHz, clock 1000 "
        "-> 1200 MHz, cpu1 back online\n");
    EXPECT_EQ(dev.cpufreq("scaling_governor"), "userspace");
    EXPECT_EQ(read_file(dev.path("cpu1_online")), "1");
    EXPECT_EQ(dev.target_word(), WORD_1200);

    // Each reason alone; the third time in a row is the last one logged.
    dev.cpufreq("scaling_setspeed", "600000\n");
    EXPECT_EQ(wake(0, 0),
              "[clock] set again: governor userspace -> userspace, setspeed 600000 -> 1200000 kHz, clock 1200 -> 1200 "
              "MHz\n");
    EXPECT_EQ(dev.cpufreq("scaling_setspeed"), "1200000");
    dev.set_pll_word(WORD_1600);
    EXPECT_EQ(wake(0, 0),
              "[clock] set again: governor userspace -> userspace, setspeed 1200000 -> 1200000 kHz, clock 1600 -> 1200 "
              "MHz (not logged again until it holds)\n");
    EXPECT_EQ(dev.target_word(), WORD_1200);
    dev.cpufreq("scaling_governor", "ondemand\n");
    EXPECT_EQ(wake(0, 0), "");
    EXPECT_EQ(dev.cpufreq("scaling_governor"), "userspace");
    EXPECT_EQ(wake(0, 0), "") << "it holds";
    dev.cpufreq("scaling_governor", "ondemand\n");
    EXPECT_EQ(wake(0, 0),
              "[clock] set again: governor ondemand -> userspace, setspeed 1200000 -> 1200000 kHz, clock 1200 -> 1200 "
              "MHz\n");
}

// The clock statistics' time, stepped by the test rather than by sleeps, so
// that a loaded machine waking the test late changes no figure.
static uint64_t fake_clock_ns = 1000000000ull;
static uint64_t fake_clock_now() { return fake_clock_ns; }
static void advance_ms(unsigned ms) { fake_clock_ns += (uint64_t)ms * 1000000ull; }

TEST_F(CpuClock, ExitReport) {
    struct Case {
        bool automatic;
        const char* pattern;
    };
    const Case cases[] = {
        {false,
         "\\[clock\\] at exit \\(a fixed clock\\): 0 s with the screen on: 1200 MHz 0\\.2 s \\(100\\.0%\\), "
         "mean 1200 MHz, above 1200 0\\.0 s; screen off or stopped 0\\.1 s; 0 changes \\(0 up, 0 down, 0 back up "
         "within 3 s of a step down\\), a change 0\\.00 ms on average, 0\\.00 at most\n"},
        {true,
         "\\[clock\\] at exit \\(auto\\): 0 s with the screen on: 1200 MHz 0\\.2 s \\(66\\.7%\\), "
         "1400 MHz 0\\.1 s \\(33\\.3%\\), mean 1267 MHz, above 1200 0\\.1 s; screen off or stopped "
         "0\\.1 s; 1 changes \\(1 up, 0 down, 0 back up within 3 s of a step down\\), a change 0\\.00 ms on "
         "average, 0\\.00 at most\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.automatic ? "auto" : "fixed");
        dev.create(test_name());
        dev.use();
        if (c.automatic)
            port_clock_auto_init(800, 1600);
        else
            set_logged(1200);
        port_clock_now = fake_clock_now;
        // Ticks 100 ms apart: 0.2 s at 1200 MHz (the late frames move the
        // automatic clock to 1400 for 0.1 s more), then 0.1 s paused.
        feed({{10, 0, 1000, 0}});
        advance_ms(100);
        feed({{10, 0, 1000, 0}});
        advance_ms(100);
        feed({{10, 6, 1000, 0}});
        advance_ms(100);
        if (c.automatic) {
            feed({{10, 0, 1000, 0}});
            advance_ms(100);
        }
        feed({{0, 0, 0, 1}});
        testing::internal::CaptureStderr();
        port_clock_restore_at_exit();
        std::string log = testing::internal::GetCapturedStderr();
        std::string report = log.substr(0, log.find('\n') + 1);
        EXPECT_TRUE(testing::internal::RE::FullMatch(report, c.pattern)) << report;
        EXPECT_EQ(log.substr(report.size()).rfind("[clock] restored: ", 0), 0u) << log;
    }
}

// Child side: pin this thread to the core in TAMSEL_TEST_CORE and check the
// cores it may run on against TAMSEL_TEST_PINNED (1: just that one).
TEST(CpuClockChild, PinThread) {
    if (strcmp(scenario(), "pin") != 0) GTEST_SKIP() << "runs as a child of the clock tests";
    int core = atoi(getenv("TAMSEL_TEST_CORE"));
    cpu_set_t before, after;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    port_cpu_pin_thread(core);
    ASSERT_EQ(sched_getaffinity(0, sizeof after, &after), 0);
    if (atoi(getenv("TAMSEL_TEST_PINNED"))) {
        EXPECT_EQ(CPU_COUNT(&after), 1);
        EXPECT_TRUE(CPU_ISSET(core, &after));
    } else {
        EXPECT_TRUE(CPU_EQUAL(&before, &after));
    }
}

TEST(CpuClockPin, OnlyInPlayMode) {
    struct Case {
        const char* play;
        const char* core;
        const char* pinned;
    };
    const Case cases[] = {{"1", "0", "1"}, {"", "0", "0"}, {"0", "0", "0"}, {"1", "1024", "0"}, {"1", "-1", "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("PORT_PLAY=") + c.play + " core " + c.core);
        ChildResult r = run_child(self_path(), {"--gtest_filter=CpuClockChild.PinThread"},
                                  {{"TAMSEL_TEST_SCENARIO", "pin"},
                                   {"PORT_PLAY", c.play},
                                   {"TAMSEL_TEST_CORE", c.core},
                                   {"TAMSEL_TEST_PINNED", c.pinned}});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
}
