// Monotonic clock, sleeps, the PORT_LOG file and memory usage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "port.h"
#include "support/child.h"

namespace {

// Tells a child started by log_run from an ordinary run of all tests. It never returns null, so
// the result can go straight to strcmp.
const char* scenario() {
    const char* s = getenv("TAMSEL_TEST_SCENARIO");
    return s != nullptr ? s : "";
}

// A missing file reads as empty text, so a test that must tell the two apart asks exists() too.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// lstat looks at the name itself, so a link whose target is gone still counts.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// a child starts.
void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

TEST(PlatformTime, SleepsLongerThanASecond) {
    // A sleep of more than 999 ms must carry whole seconds, not 1e9 or more
    // nanoseconds, which nanosleep refuses at once.
    uint64_t t0 = port_now_ns();
    // 1050 ms is 1 s and 50,000,000 ns.
    port_sleep_ms(1050);
    uint64_t t1 = port_now_ns();
    EXPECT_GE(t1 - t0, 1050000000ull);
    port_sleep_until_ns(t1 + 1050000000ull);
    uint64_t t2 = port_now_ns();
    EXPECT_GE(t2 - t1, 1050000000ull);
    // The upper bound is loose, so that a busy machine passes while a sleep ending far too late
    // does not.
    EXPECT_LT(t2 - t1, 3000000000ull);

    struct timespec ts;
    // Read after t2, this clock must be at or just past it. A wall clock counts from another start
    // and would miss by far more than a second.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t mono = (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
    EXPECT_GE(mono, t2);
    EXPECT_LT(mono - t2, 1000000000ull);
}

// The deadlines are zero, two seconds ago and a moment ago. The times are unsigned, so a remaining
// time taken by plain subtraction would wrap to an enormous sleep.
TEST(PlatformTime, DeadlineNotInTheFutureReturnsAtOnce) {
    uint64_t t0 = port_now_ns();
    port_sleep_until_ns(0);
    port_sleep_until_ns(t0 - 2000000000ull);
    port_sleep_until_ns(t0);
    EXPECT_LT(port_now_ns() - t0, 100000000ull);
}

TEST(PlatformTime, MemoryUsageIsInKilobytes) {
    long rss = -1, peak = -1;
    ASSERT_EQ(port_memory_usage(&rss, &peak), 0);
    EXPECT_GT(rss, 0);
    EXPECT_GE(peak, rss);

    // Touching 16 MB raises the resident size by about 16,384 kB.
    const size_t size = 16u << 20;
    char* block = (char*)malloc(size);
    ASSERT_NE(block, nullptr);
    // malloc alone only reserves addresses; writing to the pages makes them resident.
    memset(block, 1, size);
    long rss2 = 0, peak2 = 0;
    ASSERT_EQ(port_memory_usage(&rss2, &peak2), 0);
    // The bounds also check the unit: the same growth counted in bytes would be about 16.8
    // million, and in 4 kB pages about 4,096.
    EXPECT_GT(rss2 - rss, 12000) << "before " << rss << " kB, after " << rss2 << " kB";
    EXPECT_LT(rss2 - rss, 40000);
    EXPECT_GE(peak2, rss2);
    // Reading the block after the second measurement keeps the compiler from dropping the memset
    // as unused.
    volatile char keep = block[size - 1];
    (void)keep;
    free(block);
}

// Child side: open the log named by PORT_LOG and write one line.
TEST(PlatformTimeChild, WriteOneLogLine) {
    // An ordinary run skips this test, as it would otherwise open a log for the whole test
    // process.
    if (strcmp(scenario(), "log") != 0) GTEST_SKIP() << "runs as a child of the log tests";
    port_log_open();
    port_log("[port] run %s\n", getenv("TAMSEL_TEST_RUN"));
}

namespace {

// Runs this same program again with only the child test, so that opening the log cannot change
// where the parent's own output goes.
ChildResult log_run(const std::string& log_path, const char* run) {
    return run_child(self_path(), {"--gtest_filter=PlatformTimeChild.WriteOneLogLine"},
                     {{"TAMSEL_TEST_SCENARIO", "log"}, {"TAMSEL_TEST_RUN", run}, {"PORT_LOG", log_path}});
}

// A path of exactly `length` characters under `dir`, its folders made.
std::string path_of_length(const std::string& dir, size_t length) {
    std::string path = dir;
    // Each round adds 151 characters and needs more than 200 left, so 50 to 200 remain for the
    // file's part. With 1000 left, six folders leave 94: a slash and a 93-letter name. No single
    // name comes near the usual limit of 255. The length must be greater than that of `dir`, as
    // the subtraction is unsigned.
    while (length - path.size() > 200) {
        path += "/" + std::string(150, 'd');
        mkdir(path.c_str(), 0755);
    }
    path += "/" + std::string(length - path.size() - 1, 'f');
    return path;
}

}  // namespace

TEST(PlatformTime, SecondRunKeepsTheFirstLogAsOld) {
    std::string dir = test_tmp_dir("log_two_runs");
    std::string log = dir + "/port.log";
    ChildResult a = log_run(log, "one");
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    EXPECT_EQ(a.err.find("[port] run one"), std::string::npos) << "the line went to standard error";
    EXPECT_EQ(read_file(log), "[port] run one\n");

    ChildResult b = log_run(log, "two");
    ASSERT_EQ(b.status, 0) << b.out << b.err;
    // The second log holds only its own line: the first was moved away, not added to.
    EXPECT_EQ(read_file(log), "[port] run two\n");
    EXPECT_EQ(read_file(log + ".old"), "[port] run one\n");
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // expected mode is 0644, with 077 it is 0600.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~mask);
}

TEST(PlatformTime, OldNameMustFitIn1024Characters) {
    struct Case {
        size_t length;  // of the log path; its ".old" name is 4 more
        bool moved;
    };
    // 1019 + 4 is 1023, which with the closing null fills 1024 bytes; 1020 + 4 is one too many.
    const Case cases[] = {{1019, true}, {1020, false}};
    std::string dir = test_tmp_dir("log_long_path");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string log = path_of_length(dir, c.length);
        ASSERT_EQ(log.size(), c.length);
        write_file(log, "earlier\n");
        ChildResult r = log_run(log, "long");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // Holds for both lengths: when the old name does not fit, the earlier text is not kept,
        // but the new log is still written.
        EXPECT_EQ(read_file(log), "[port] run long\n");
        EXPECT_EQ(exists(log + ".old"), c.moved);
        if (c.moved) EXPECT_EQ(read_file(log + ".old"), "earlier\n");
    }
}

// A path that names anything but a regular file is neither moved nor
// written: the log stays on standard error with one line saying why.
TEST(PlatformTime, LogStaysOnStandardErrorWhenThePathIsNotAFile) {
    std::string dir = test_tmp_dir("log_not_a_file");
    std::string folder = dir + "/logs", fifo = dir + "/pipe";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    write_file(folder + "/inside", "kept\n");
    // Opening a pipe for writing waits for a reader, and there is none here, so the child must
    // recognise it before opening it that way.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& log : {folder, fifo}) {
        SCOPED_TRACE(log);
        ChildResult r = log_run(log, "here");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // The whole output is compared: the reason comes first, then the log line itself, and
        // nothing else.
        EXPECT_EQ(r.err, "[port] PORT_LOG " + log + " is not a regular file: the log stays on standard error\n" +
                             "[port] run here\n");
        EXPECT_FALSE(exists(log + ".old"));
    }
    EXPECT_EQ(read_file(folder + "/inside"), "kept\n");
}

TEST(PlatformTime, LogStaysOnStandardErrorWithoutAFile) {
    std::string dir = test_tmp_dir("log_stays");
    // The folder is never made, so the log cannot be created there.
    const std::string missing = dir + "/no such folder/port.log";
    const struct {
        std::string log, err;
    } cases[] = {
        {"", "[port] run here\n"},
        // A log that cannot be made says so, where the log stays.
        {missing, "[port] cannot open the log " + missing +
                      " (No such file or directory): the log stays on standard error\n[port] run here\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        ChildResult r = log_run(c.log, "here");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, c.err);
    }
}
