// Start-up: the command line, the game's RAM, the fatal stop and its
// reports, settings, file helpers and unported functions.
#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "gfx/gfx_frame.h"
#include "gfx/soft/soft_fbfx.h"
#include "platform/screen_shared.h"
#include "port.h"
#include "port_main.h"
#include "port_os.h"
#include "port_ram.h"
#include "support/child.h"
#include "support/scoped_env.h"

// Game variables at their N64 addresses, one initialised in each data range.
GAME_DATA u32 start_test_initialised = 0x5EEDF00D;
GAME_DATA2 u32 start_test_initialised2 = 0xC0FFEE42;
GAME_BSS u32 start_test_zeroed;

static bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(Arguments, RetraceLimitRomPathAndUsageErrors) {
    struct Case {
        std::vector<const char*> args;
        int result;
        s32 limit;
        const char* rom;
    } cases[] = {
        {{}, 0, 600, nullptr},
        {{"0300", "game.z64"}, 0, 300, "game.z64"},
        {{"game.z64", "0300"}, 0, 300, "game.z64"},
        {{"game.z64", "0"}, 0, 0, "game.z64"},
        {{"5", "7"}, 0, 7, nullptr},
        {{""}, 0, 600, ""},
        {{"2147483647"}, 0, INT32_MAX, nullptr},
        {{"2147483648"}, -1, 0, nullptr},
        {{"99999999999999999999999"}, -1, 0, nullptr},
        {{"a.z64", "b.z64"}, -1, 0, nullptr},
        {{"", "b.z64"}, -1, 0, nullptr},
        {{"-5"}, -1, 0, nullptr},
        {{"--help"}, -1, 0, nullptr},
        {{"--clock-restore", "x"}, -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        std::vector<char*> argv{(char*)"tamsel-port"};
        for (const char* a : c.args) argv.push_back((char*)a);
        argv.push_back(nullptr);
        PortArgs args;
        int r = port_parse_args((int)argv.size() - 1, argv.data(), &args);
        std::string what = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(r, c.result) << what;
        if (r == 0 && c.result == 0) {
            EXPECT_EQ(args.retrace_limit, c.limit) << what;
            if (c.rom == nullptr)
                EXPECT_EQ(args.rom_path, nullptr) << what;
            else
                EXPECT_STREQ(args.rom_path, c.rom) << what;
        }
    }
}

TEST(Program, UsageErrorsExitWithStatus2BeforeAnythingElse) {
    const std::vector<std::vector<std::string>> bad = {
        {"--help"}, {"300", "a.z64", "b.z64"}, {"4294967296"}, {"--clock-restore", "--clock-restore"}};
    std::string log = test_tmp_dir("usage") + "/log.txt";
    for (const auto& args : bad) {
        ChildResult r = run_child(tamsel_port_path(), args, {{"PORT_LOG", log}});
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_TRUE(contains(r.err, "usage: ")) << r.err;
        EXPECT_TRUE(contains(r.err, " [rom.z64|.v64|.n64] [VIs to run]\n")) << r.err;
    }
    struct stat st;
    EXPECT_NE(stat(log.c_str(), &st), 0) << "a usage error opens no log file";
}

TEST(Program, ARunWithoutARomReachesTheRomStep) {
    std::string dir = test_tmp_dir("norom");
    ChildResult r = run_child(tamsel_port_path(), {dir + "/missing.z64", "5"},
                              {{"PORT_TRACE_BOOT", "1"}, {"PORT_LOG", "", true}});
    EXPECT_TRUE(contains(r.err, "[port] mapping memory\n[port] memory mapped\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "[rom] ")) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
}

// ---- The game's RAM ----

TEST(GameRam, InitialVariablesSurviveAndBothViewsShareTheBytes) {
    port_check_layout();
    port_map_game_ram();
    EXPECT_EQ(start_test_initialised, 0x5EEDF00Du);
    EXPECT_EQ(start_test_initialised2, 0xC0FFEE42u);
    EXPECT_EQ(start_test_zeroed, 0u);
    EXPECT_GE((uintptr_t)&start_test_initialised, 0x8002ADECu);
    EXPECT_LT((uintptr_t)&start_test_initialised, 0x8002C920u);
    // The program's own initial values stay clear of what the ROM fills in.
    EXPECT_GE((uintptr_t)&start_test_initialised2, 0x80082B20u);
    EXPECT_LT((uintptr_t)&start_test_initialised2, 0x80084930u);

    volatile u32* uncached = (volatile u32*)((uintptr_t)&start_test_initialised + 0x20000000u);
    EXPECT_EQ(*uncached, 0x5EEDF00Du);
    *uncached = 0x12345678;
    EXPECT_EQ(start_test_initialised, 0x12345678u);
    *(volatile u32*)port_ram_ptr(0x803FFFFC) = 0xABCD;
    EXPECT_EQ(*(volatile u32*)port_ram_ptr(0xA03FFFFC), 0xABCDu);
    // The register pages take the game's hardware accesses.
    *(volatile u32*)port_ram_ptr(0xA4000000 + 0x900000 - 4) = 1;
    port_map_game_ram();  // a second call changes nothing
    EXPECT_EQ(*uncached, 0x12345678u);
}

// ---- Fatal stops and fault reports ----

TEST(Fatal, StatusesAndReports) {
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        if (in_scenario("plain")) port_fatal("the %s went wrong (%d)", "thing", 42);
        if (in_scenario("long")) port_fatal("%s", std::string(2000, 'x').c_str());
        if (in_scenario("second")) {
            port_install_fault_handlers();
            port_os_reset();
            port_os.slots[0].state = PORT_THREAD_STOPPED;
            port_os.slots[0].thread = (OSThread*)16;  // the dump faults on this
            port_fatal("first");
        }
        if (in_scenario("two threads")) {
            // The first report is held in writing its RAM dump into a FIFO
            // that a third thread holds open but starts reading only later;
            // the main thread's fatal comes meanwhile.
            port_map_game_ram();
            port_os_reset();
            int fd = open(getenv("PORT_DUMP_RAM"), O_RDONLY | O_NONBLOCK);
            fcntl(fd, F_SETFL, 0);
            std::thread first([] { port_fatal("first, on another thread"); });
            usleep(300000);
            std::thread reader([fd] {
                usleep(300000);
                static char buf[65536];
                while (fd >= 0 && read(fd, buf, sizeof buf) > 0) {
                }
            });
            port_fatal("second, while the first is reported");
        }
        if (in_scenario("segv")) {
            port_install_fault_handlers();
            *(volatile int*)(uintptr_t)8 = 1;
        }
        if (in_scenario("limit")) {
            port_install_fault_handlers();
            for (;;) {
            }
        }
        if (in_scenario("fpu")) {
            u32 v;
            __asm__ volatile("vmrs %0, fpscr" : "=r"(v));
            v &= ~0x01000000u;
            __asm__ volatile("vmsr fpscr, %0" : : "r"(v));
            port_fpu_check_flush_to_zero("probe");
        }
        if (in_scenario("not-ported")) port_not_ported("__osContRamRead");
        if (in_scenario("exit")) {
            port_log("[port] buffered line\n");
            port_exit(7);
        }
        return;
    }

    ChildResult r = run_scenario("Fatal.*", "plain");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "\n[port] FATAL: the thing went wrong (42)\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "  time 0.000 s, 0 retraces\n")) << r.err;

    r = run_scenario("Fatal.*", "long");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(contains(r.err, "FATAL: " + std::string(1022, 'x') + "\n")) << r.err.size();
    EXPECT_FALSE(contains(r.err, std::string(1023, 'x')));

    r = run_scenario("Fatal.*", "second");
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_TRUE(contains(r.err, "[port] FATAL: first\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "\n[port] a second fault while reporting the first one\n")) << r.err;

    // A fatal on another thread while one is reported waits for that report,
    // which ends the process; only a fault inside the report itself is a
    // second fault.
    std::string fifo = test_tmp_dir("fatal_two_threads") + "/ram";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    r = run_scenario("Fatal.*", "two threads", {{"PORT_DUMP_RAM", fifo}});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "[port] FATAL: first, on another thread\n")) << r.err;
    EXPECT_TRUE(contains(r.err, "  memory written to " + fifo + "\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "a second fault")) << r.err;

    r = run_scenario("Fatal.*", "segv");
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "\n[port] signal 0000000b addr 00000008 pc ")) << r.err;
    EXPECT_TRUE(contains(r.err, "[port] code addresses on the stack:")) << r.err;
    EXPECT_TRUE(contains(r.err, "[port] FATAL: signal 11 at address 0x8: pc ")) << r.err;

    r = run_scenario("Fatal.*", "limit", {{"PORT_MAX_SECONDS", "1"}});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(contains(r.err, "[port] call chain:")) << r.err;
    EXPECT_TRUE(contains(r.err, "[port] FATAL: time limit (PORT_MAX_SECONDS) reached: pc ")) << r.err;

    r = run_scenario("Fatal.*", "fpu");
    EXPECT_EQ(r.status, 128 + SIGABRT) << r.err;
    EXPECT_TRUE(contains(r.err, "[fpu] flush-to-zero is off in thread probe (FPSCR ")) << r.err;

    // Unset, empty, or a number of 0 or less: the switch is off.
    for (const char* off : {"", "0", "-1", "0x0"}) {
        SCOPED_TRACE(off);
        std::vector<EnvChange> env = {{"PORT_SOFT_STUBS", off, off[0] == 0}};
        r = run_scenario("Fatal.*", "not-ported", env);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(contains(r.err, "[port] FATAL: not ported yet: __osContRamRead (called from thread -1)\n"))
            << r.err;
    }
    for (const char* on : {"1", "yes"}) {
        SCOPED_TRACE(on);
        r = run_scenario("Fatal.*", "not-ported", {{"PORT_SOFT_STUBS", on}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(contains(r.err, "[port] not ported yet, skipped: __osContRamRead\n")) << r.err;
    }

    r = run_scenario("Fatal.*", "exit");
    EXPECT_EQ(r.status, 7);
    EXPECT_TRUE(contains(r.err, "[port] buffered line\n"));
}

TEST(Unported, SoftStubsLogEachNameOnce) {
    setenv("PORT_SOFT_STUBS", "1", 1);
    testing::internal::CaptureStderr();
    static const char* const names[] = {"alpha", "beta"};
    for (int i = 0; i < 3; i++)
        for (const char* n : names) EXPECT_EQ(port_not_ported(n), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[port] not ported yet, skipped: alpha\n[port] not ported yet, skipped: beta\n");

    // As many names as the program has placeholders (over 500): a long
    // headless run logs each once, not once a frame.
    static std::vector<std::string> many;
    for (int i = 0; i < 600; i++) many.push_back("stub_" + std::to_string(i));
    testing::internal::CaptureStderr();
    for (int frame = 0; frame < 3; frame++)
        for (const std::string& n : many) port_not_ported(n.c_str());
    err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("[port] not ported yet, skipped: "); at != std::string::npos;
         at = err.find("[port] not ported yet, skipped: ", at + 1))
        lines++;
    EXPECT_EQ(lines, many.size());
}

// A routine whose game data is not known never stops the run, whatever
// PORT_SOFT_STUBS says: one line for each name, however many call sites and
// calls, and a zero result.
TEST(Unported, LeftOutRoutinesLogOnceAndNeverStop) {
    if (getenv("TAMSEL_SCENARIO") != nullptr) {
        // Two call sites of one routine may hold two copies of its name.
        static char copy[] = "table_lookup";
        for (int i = 0; i < 3; i++) {
            if (port_left_out("table_lookup") != 0) port_exit(5);
            if (port_left_out(copy) != 0) port_exit(5);
            if (port_left_out("template_spawn") != 0) port_exit(5);
        }
        port_log("[port] still running\n");
        port_exit(0);
    }
    const std::string expected =
        "[port] left out, its game data is not known: table_lookup\n"
        "[port] left out, its game data is not known: template_spawn\n"
        "[port] still running\n";
    ChildResult r = run_scenario("Unported.LeftOut*", "without soft stubs", {{"PORT_SOFT_STUBS", "", true}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, expected);
    r = run_scenario("Unported.LeftOut*", "with soft stubs", {{"PORT_SOFT_STUBS", "1"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, expected);
}

// ---- Settings, files and buffers ----

TEST(Settings, IntegersAndRanges) {
    struct IntCase {
        const char* value;
        long expected;
    } ints[] = {{"0x10", 16}, {"010", 8}, {"42", 42}, {"-3", -3}, {"", 99}, {nullptr, 99}};
    for (const IntCase& c : ints) {
        test_set_env("TAMSEL_TEST_INT", c.value);
        EXPECT_EQ(port_env_int("TAMSEL_TEST_INT", 99), c.expected) << (c.value ? c.value : "(unset)");
    }
    for (const char* v : {"5-7,10", "10,5-7"}) {
        setenv("TAMSEL_TEST_RANGES", v, 1);
        std::string got;
        for (long n = 4; n <= 11; n++) got += port_env_in_ranges("TAMSEL_TEST_RANGES", n) ? '1' : '0';
        EXPECT_EQ(got, "01110010") << v;
    }
    setenv("TAMSEL_TEST_RANGES", "0x10-0x12", 1);
    EXPECT_TRUE(port_env_in_ranges("TAMSEL_TEST_RANGES", 17));
    setenv("TAMSEL_TEST_RANGES", "", 1);
    EXPECT_FALSE(port_env_in_ranges("TAMSEL_TEST_RANGES", 0));
}

// A text that is not what the setting takes is reported once, naming the
// variable and the text, and the setting reads as unset: no frame 0 from
// "abc", no 0 from "x".
TEST(Settings, MalformedTextsAreReportedOnceAndIgnored) {
    struct Case {
        const char* value;
        bool ranges;  // a list of ranges, else an integer
    } cases[] = {{"abc", true},   {"5,", true},   {",7", true},  {"1-", true},    {"-", true},  {"0-3x", true},
                 {"4,,5", true},  {"0 ", true},   {"-5", true},  {"40-20", true},  {"3,-1-4", true},
                 {"x", false},    {"12abc", false}, {"0x", false},
                 {"99999999999999999999", false}};
    int i = 0;
    for (const Case& c : cases) {
        std::string name = "TAMSEL_TEST_BAD_" + std::to_string(i++);
        setenv(name.c_str(), c.value, 1);
        testing::internal::CaptureStderr();
        for (int k = 0; k < 3; k++) {
            if (c.ranges)
                for (long n : {0L, 4L, 5L, 7L}) EXPECT_FALSE(port_env_in_ranges(name.c_str(), n)) << c.value;
            else
                EXPECT_EQ(port_env_int(name.c_str(), 99), 99) << c.value;
        }
        std::string err = testing::internal::GetCapturedStderr();
        std::string expected = "[port] " + name + ": \"" + c.value + "\" is not " +
                               (c.ranges ? "a list of frame numbers and ranges (a-b, 0 <= a <= b) separated by commas"
                                         : "a number") +
                               "; ignored\n";
        EXPECT_EQ(err, expected);
    }
    // A valid item before the fault does not count either.
    setenv("TAMSEL_TEST_BAD_LATE", "5,abc", 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(port_env_in_ranges("TAMSEL_TEST_BAD_LATE", 5));
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

TEST(Program, UnusableTimeLimitAndClockAreReportedAndIgnored) {
    std::string dir = test_tmp_dir("badsettings");
    for (const char* seconds : {"x", "-1"}) {
        ChildResult r = run_child(tamsel_port_path(), {dir + "/missing.z64", "5"},
                                  {{"PORT_MAX_SECONDS", seconds}, {"PORT_CPU_MHZ", "abc"}, {"PORT_LOG", "", true}});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, std::string("[port] PORT_MAX_SECONDS: \"") + seconds +
                                        "\" is not a number of seconds; ignored\n"))
            << r.err;
        EXPECT_TRUE(contains(r.err, "[port] PORT_CPU_MHZ: \"abc\" is not \"auto\" or a clock in MHz; ignored\n"))
            << r.err;
        EXPECT_FALSE(contains(r.err, "PORT_CPU_MHZ: 0")) << r.err;
    }
    // 0 is no refusal: it asks for the clock to be left alone.
    ChildResult r = run_child(tamsel_port_path(), {dir + "/missing.z64", "5"},
                              {{"PORT_CPU_MHZ", "0"}, {"PORT_LOG", "", true}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "[clock] left alone (PORT_CPU_MHZ: 0)\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "ignored")) << r.err;
}

TEST(Files, WholeFilesAndAtomicReplace) {
    std::string dir = test_tmp_dir("files");
    std::string path = dir + "/save.bin";
    ASSERT_EQ(port_file_write_whole(path.c_str(), "abc", 3), 0);
    ASSERT_EQ(port_file_write(path.c_str(), "de", 2, 0), 0);
    char buf[16] = {};
    EXPECT_EQ(port_file_read_whole(path.c_str(), buf, sizeof buf), 5);
    EXPECT_STREQ(buf, "abcde");
    EXPECT_EQ(port_file_read_whole((dir + "/none").c_str(), buf, sizeof buf), -1);

    EXPECT_EQ(port_write_file_atomic(path.c_str(), "new", 3), 0);
    EXPECT_EQ(port_file_read_whole(path.c_str(), buf, sizeof buf), 3);
    // When the temporary file cannot be written the old file stays as it was.
    ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);
    EXPECT_EQ(port_write_file_atomic(path.c_str(), "lost", 4), -1);
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(port_file_read_whole(path.c_str(), buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "new");
    EXPECT_EQ(port_write_file_atomic(std::string(1100, 'p').c_str(), "x", 1), -1);
    EXPECT_EQ(port_file_write((dir + "/no/such/dir").c_str(), "x", 1, 1), -1);
}

// A derived name that does not fit its buffer is refused, never cut: cut,
// it would name another file beside the one meant.
TEST(Files, DerivedNamesThatDoNotFitAreRefusedNotCut) {
    // "<path>.tmp" of 1024 characters in a folder that exists.
    const std::string dir = test_long_dir("files_long", 1014);
    const std::string path = dir + "/s.bin";
    EXPECT_EQ(port_write_file_atomic(path.c_str(), "x", 1), -1);
    EXPECT_EQ(folder_names(dir), std::vector<std::string>{});

    // Files under PORT_OUT: "/x/ram_00007.bin" takes 17 bytes.
    char buf[32];
    ScopedEnv out("PORT_OUT", "/x");
    EXPECT_TRUE(port_out_path(buf, 17, "ram_%05ld.bin", 7L));
    EXPECT_STREQ(buf, "/x/ram_00007.bin");
    EXPECT_FALSE(port_out_path(buf, 16, "ram_%05ld.bin", 7L));
    EXPECT_FALSE(port_out_path(buf, 3, "a"));  // not even the folder
}

static double test_seconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Something other than a file at "<path>.tmp" (a FIFO, a link) is replaced:
// the save is neither held up by a FIFO nor written through a link into
// another file. Should the write wait on the FIFO, a rescuer opens its other
// end after 2 s, so the test fails instead of hanging.
TEST(Files, AtomicReplaceTakesTheTemporaryNameWhateverHoldsIt) {
    std::string dir = test_tmp_dir("files_tmp");
    std::string path = dir + "/save.bin", tmp = path + ".tmp", other = dir + "/other";
    const struct {
        const char* what;
        int (*make)(const std::string& tmp, const std::string& other);
    } cases[] = {
        {"a FIFO", [](const std::string& t, const std::string&) { return mkfifo(t.c_str(), 0644); }},
        {"a link to another file",
         [](const std::string& t, const std::string& o) { return symlink(o.c_str(), t.c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(port_file_write_whole(path.c_str(), "old", 3), 0);
        ASSERT_EQ(port_file_write_whole(other.c_str(), "other", 5), 0);
        unlink(tmp.c_str());
        ASSERT_EQ(c.make(tmp, other), 0);
        std::atomic<bool> done{false};
        std::thread rescuer([&] {
            double end = test_seconds() + 2.0;
            while (!done && test_seconds() < end) usleep(10000);
            int fd = -1;
            while (!done) {
                if (fd < 0) fd = open(tmp.c_str(), O_RDONLY | O_NONBLOCK);
                usleep(10000);
            }
            if (fd >= 0) close(fd);
        });
        double start = test_seconds();
        int result = port_write_file_atomic(path.c_str(), "new", 3);
        done = true;
        rescuer.join();
        // A write held by the FIFO returns only once the rescuer opens it, after
        // 2 s; a loaded machine may take most of a second for the write itself.
        EXPECT_LT(test_seconds() - start, 1.9);
        EXPECT_EQ(result, 0);
        char buf[16] = {};
        struct stat st;
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(port_file_read_whole(path.c_str(), buf, sizeof buf), 3);
        EXPECT_STREQ(buf, "new");
        memset(buf, 0, sizeof buf);
        EXPECT_EQ(port_file_read_whole(other.c_str(), buf, sizeof buf), 5);
        EXPECT_STREQ(buf, "other");
        unlink(path.c_str());
    }
}

// Pictures go to PORT_OUT, /tmp by default, where anyone may have made a FIFO
// under a picture's name: the writer passes it by instead of waiting for a
// reader that never comes. Should it wait, a rescuer opens and drains the FIFO
// after 2 s, so the test fails instead of hanging.
static void test_noop_upload(const void*, s32, s32, s32) {}

TEST(Files, PictureWritersPassAFifoUnderTheirNameBy) {
    std::string dir = test_tmp_dir("picture_fifo");
    static std::vector<u32> screen(640 * 480);
    const u32 texels[4] = {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0};
    const struct {
        const char* what;
        const char* name;
        bool (*write)(const std::string& path, const u32* texels);
        bool result;  // the writer's answer: no picture written, or a texture dump's number used
    } cases[] = {
        {"rasteriser picture", "shot_00003.ppm",
         [](const std::string& path, const u32* t) {
             return gfx_soft_write_picture_file(path.c_str(), GFX_SOFT_PPM_RGB, t, 0, 2, 2);
         },
         false},
        {"shown page", "fb_00003.ppm",
         [](const std::string& path, const u32*) {
             return port_ppm_save(path.c_str(), (const u8*)screen.data(), 640 * 4);
         },
         false},
        {"texture dump", "tex_000_2x2_t3.ppm",
         [](const std::string&, const u32* t) {
             gfx_frame.texdump_on = 1;
             gfx_frame.texdumps = 0;
             gfx_frame.saved_upload = test_noop_upload;
             gfx_texdump_hook(t, 2, 2, 3);
             gfx_frame.texdump_on = 0;
             return gfx_frame.texdumps == 1;
         },
         true},
    };
    ScopedEnv texdump("TAMSEL_TEXDUMP", dir.c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/" + c.name;
        ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
        std::atomic<bool> done{false};
        std::thread rescuer([&] {
            double end = test_seconds() + 2.0;
            while (!done && test_seconds() < end) usleep(10000);
            int fd = -1;
            char sink[4096];
            while (!done) {
                if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
                if (fd < 0 || read(fd, sink, sizeof sink) <= 0) usleep(10000);
            }
            if (fd >= 0) close(fd);
        });
        double start = test_seconds();
        bool written = c.write(path, texels);
        done = true;
        rescuer.join();
        EXPECT_LT(test_seconds() - start, 1.0);
        EXPECT_EQ(written, c.result);
        unlink(path.c_str());
    }
}

TEST(Buffers, ScratchGrowsAndKeepsItsContentsWhenLargeEnough) {
    char* a = (char*)port_scratch_a(64);
    strcpy(a, "kept");
    EXPECT_EQ(port_scratch_a(16), a);
    EXPECT_STREQ((char*)port_scratch_a(16), "kept");
    EXPECT_NE(port_scratch_b(16), (void*)a);
    char* bigger = (char*)port_scratch_a(1 << 20);
    bigger[(1 << 20) - 1] = 1;
    EXPECT_EQ(port_scratch_a(100), bigger);
    EXPECT_NE(port_xmalloc(0), nullptr);
}
