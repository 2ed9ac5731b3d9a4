// The watch thread's ticks driven with clock readings of the test's own:
// wakes after a sleep or a stop, the backlight's screen-off state, the
// counting of late presents; and the quit signals and the watchdog in child
// processes, with the screen on a stand-in file and the clock on a fake
// handheld, both restored once on the way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fake_handheld.h"
#include "platform/platform.h"
#include "platform/watch.h"
#include "support/child.h"
#include "test_files.h"

namespace {

const uint64_t MS = 1000000;

int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Ticks with PORT_SCREEN_STATE on a file of the test's own.
struct Watch {
    PortWatchLocals w;
    uint64_t mono = 1000 * MS, boot = 5000 * MS;
    std::string state;

    explicit Watch(const std::string& name) {
        port_watch_forget();
        state = test_tmp_dir("watch_" + name + "_" + std::to_string(getpid())) + "/backlight";
        write_file(state, "100\n");
        setenv("PORT_SCREEN_STATE", state.c_str(), 1);
        testing::internal::CaptureStderr();
        port_watch_begin(&w, mono, boot);
        testing::internal::GetCapturedStderr();
    }
    ~Watch() {
        unsetenv("PORT_SCREEN_STATE");
        port_watch_forget();
    }
    // One tick `elapsed` after the previous one, with the boot-time clock
    // `extra` further ahead; returns its log.
    std::string tick(uint64_t elapsed, uint64_t extra = 0) {
        mono += elapsed;
        boot += elapsed + extra;
        testing::internal::CaptureStderr();
        port_watch_tick(&w, mono, boot);
        return testing::internal::GetCapturedStderr();
    }
};

}  // namespace

TEST(Watch, WakesAfterASleepOrAStop) {
    struct Case {
        const char* what;
        uint64_t elapsed, extra;
        uint32_t wakes;
        const char* line;
    } cases[] = {
        {"a tick on time", 250 * MS, 0, 0, ""},
        {"a tick 1.0 s late: a busy machine", 1250 * MS, 0, 0, ""},
        {"a tick 1.2 s late", 1450 * MS, 0, 1,
         "[play] wake: the program was stopped 1.2 s (the watch's tick came that late)\n"},
        {"boot time 2 s ahead", 250 * MS, 2000 * MS, 1,
         "[play] wake: the system slept 2.0 s (CLOCK_BOOTTIME ahead of CLOCK_MONOTONIC)\n"},
        {"both: the sleep is named", 1450 * MS, 3000 * MS, 1, "[play] wake: the system slept 3.0 s"},
    };
    // A clock set on a fake handheld: its report after a wake comes in the
    // wake's own tick.
    FakeHandheld dev;
    dev.create("watch_wakes");
    dev.use();
    testing::internal::CaptureStderr();
    port_clock_set(1200, "test");
    testing::internal::GetCapturedStderr();
    for (const Case& c : cases) {
        Watch watch("wakes");
        watch.tick(250 * MS);
        uint32_t before = port_wake_count();
        std::string log = watch.tick(c.elapsed, c.extra);
        EXPECT_EQ(port_wake_count() - before, c.wakes) << c.what;
        if (c.line[0] != 0) {
            EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
            EXPECT_NE(log.find("[clock] after the wake: 1200 MHz as set"), std::string::npos) << c.what << "\n" << log;
        } else {
            EXPECT_EQ(log.find("wake"), std::string::npos) << c.what << "\n" << log;
        }
    }
    dev.use();  // the clock inactive again
}

// Off after two off readings in a row, and only once the screen was seen on;
// any other reading (or none) is on at once.
TEST(Watch, ScreenOffFromTheBacklight) {
    struct Step {
        const char* reading;  // nullptr: the file is gone
        bool off;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"off twice after on", {{"100", false}, {"0\n", false}, {"0\n", true}, {"0", true}, {"100\n", false}}},
        {"\"05\" is not off", {{"100", false}, {"0\n", false}, {"05", false}, {"0\n", false}, {"0\n", true}}},
        {"off from the start is not believed", {{"0\n", false}, {"0\n", false}, {"0\n", false}, {"1", false},
                                                {"0", false}, {"0", true}}},
        {"an unreadable file counts as on", {{"1\n", false}, {"0\n", false}, {"0\n", true}, {nullptr, false},
                                             {"0\n", false}}},
        {"an empty file is on", {{"1", false}, {"", false}, {"0 ", false}, {"0 ", true}}},
    };
    for (const Case& c : cases) {
        Watch watch("backlight");
        // The begin read nothing: start from a reading of the case's own.
        int i = 0;
        for (const Step& s : c.steps) {
            if (s.reading == nullptr)
                unlink(watch.state.c_str());
            else
                write_file(watch.state, s.reading);
            watch.tick(250 * MS);
            EXPECT_EQ(port_screen_is_off(), s.off) << c.what << ", reading " << i;
            i++;
        }
    }
}

TEST(Watch, ScreenStateFileIsNamedInTheLog) {
    setenv("PORT_SCREEN_STATE", "/nonexistent/state", 1);
    PortWatchLocals w;
    testing::internal::CaptureStderr();
    port_watch_begin(&w, 0, 0);
    std::string log = testing::internal::GetCapturedStderr();
    unsetenv("PORT_SCREEN_STATE");
    EXPECT_EQ(log, "[play] screen state from /nonexistent/state (a stand-in for the backlight)\n");
    EXPECT_EQ(w.path_count, 1);
    EXPECT_EQ(w.watchdog, -1);
}

// Presents 1 to 6 retraces apart count, those more than 2 apart as late;
// the longest drawing is kept; a take starts all three again.
TEST(Watch, LatePresentsAreCounted) {
    port_watch_forget();
    struct Note {
        long retraces;
        uint32_t us;
    } notes[] = {{0, 90000}, {1, 9000}, {2, 12000}, {3, 20000}, {6, 15000}, {7, 80000}, {-1, 70000}};
    for (const Note& n : notes) port_present_note_lateness(n.retraces, n.us);
    uint32_t frames, late, longest;
    port_watch_take_frames(&frames, &late, &longest);
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(late, 2u);
    EXPECT_EQ(longest, 20000u);
    port_watch_take_frames(&frames, &late, &longest);
    EXPECT_EQ(frames + late + longest, 0u);
}

// ---- Quit signals and the watchdog, in child processes ----

namespace {

const char* quit_scenario() {
    const char* s = getenv("TAMSEL_SCENARIO");
    return s != nullptr ? s : "";
}

// Child side: a screen on a stand-in file and a clock set on the fake
// handheld, so that both have something to restore.
void child_screen_and_clock(PortWatchLocals* w) {
    FakeHandheld dev;
    dev.dir = getenv("TAMSEL_TEST_FAKE");
    dev.use();
    port_clock_set(1200, "test");
    port_fpu_enable_flush_to_zero();  // as main() does: the threads take it over
    setenv("PORT_FB", (dev.dir + "/fb").c_str(), 1);
    port_screen_init();
    port_watch_forget();
    port_watch_begin(w, 1000 * MS, 1000 * MS);
}

void marker(const char* text) {
    ssize_t n = write(2, text, strlen(text));
    (void)n;
}

struct QuitRun {
    FakeHandheld dev;
    ChildResult r;
    QuitRun(const std::string& name, const char* scenario) {
        dev.create("watch_" + name);
        r = run_scenario("WatchChild.*", scenario, {{"TAMSEL_TEST_FAKE", dev.dir}, {"PORT_SOFT_STUBS", "1"}});
    }
    void expect_restored_once() const {
        EXPECT_EQ(occurrences(r.err, "[play] screen restored (emergency path)\n"), 1) << r.err;
        EXPECT_EQ(occurrences(r.err, "[clock] restored (crash or watchdog path)\n"), 1) << r.err;
        EXPECT_EQ(dev.cpufreq("scaling_governor"), "ondemand");
    }
};

}  // namespace

TEST(WatchChild, Scenario) {
    std::string s = quit_scenario();
    if (s.empty()) GTEST_SKIP() << "runs as a child of the watch tests";
    PortWatchLocals w;
    child_screen_and_clock(&w);
    if (s == "two signals") {
        raise(SIGTERM);
        if (port_quit_signal_seen()) marker("first signal remembered\n");
        raise(SIGTERM);
        marker("still running after the second signal\n");
        return;
    }
    uint64_t mono = 1000 * MS, boot = 1000 * MS;
    port_screen_quit_signal(SIGTERM);
    mono += 250 * MS, boot += 250 * MS;
    port_watch_tick(&w, mono, boot);  // arms the watchdog
    if (s == "sleep then stall") {
        mono += 250 * MS, boot += 2250 * MS;
        port_watch_tick(&w, mono, boot);
    }
    for (int i = 0; i < 3; i++) {
        char line[64];
        snprintf(line, sizeof line, "second %d\n", i + 1);
        marker(line);
        mono += 1000 * MS, boot += 1000 * MS;
        port_watch_tick(&w, mono, boot);
    }
    marker("the watchdog let it run\n");
}

TEST(Watch, ASecondQuitSignalRestoresAndEnds) {
    QuitRun run("two_signals", "two signals");
    EXPECT_EQ(run.r.status, 128 + SIGTERM) << run.r.err;
    EXPECT_NE(run.r.err.find("first signal remembered\n"), std::string::npos) << run.r.err;
    EXPECT_EQ(run.r.err.find("still running"), std::string::npos) << run.r.err;
    run.expect_restored_once();
}

TEST(Watch, TheWatchdogEndsARunThatDoesNotExit) {
    QuitRun run("stall", "stall");
    EXPECT_EQ(run.r.status, 2) << run.r.err;
    size_t dog = run.r.err.find("[play] watchdog: no clean exit 3 s after the quit signal\n");
    ASSERT_NE(dog, std::string::npos) << run.r.err;
    EXPECT_LT(run.r.err.find("second 3\n"), dog) << "3 s counted from the first tick after the signal";
    EXPECT_EQ(run.r.err.find("let it run"), std::string::npos);
    run.expect_restored_once();
}

TEST(Watch, ASleepAfterTheQuitSignalCountsThreeSecondsAgain) {
    QuitRun run("sleep", "sleep then stall");
    EXPECT_EQ(run.r.status, 2) << run.r.err;
    size_t again = run.r.err.find(
        "[play] watchdog: a sleep or stop (2000 ms late), not a stall: counting 3 s again\n");
    size_t dog = run.r.err.find("[play] watchdog: no clean exit");
    ASSERT_NE(again, std::string::npos) << run.r.err;
    ASSERT_NE(dog, std::string::npos) << run.r.err;
    EXPECT_LT(again, run.r.err.find("second 1\n"));
    EXPECT_LT(run.r.err.find("second 3\n"), dog);
    run.expect_restored_once();
}
