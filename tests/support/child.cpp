/*
 * Starts programs with posix_spawn and gathers what they print and how they end, beside helpers
 * for test folders and a file size limit. start_child hands back a ChildProcess with the pid and
 * the read ends of two pipes; finish_child_by drains both pipes to their end and then reaps the
 * pid. run_child and run_child_within join these two steps, and run_scenario uses them to start
 * this test binary again with TAMSEL_SCENARIO set. A failed start keeps pid at -1 and comes out as
 * status -1 with the reason in err.
 */
#include "support/child.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

extern char** environ;

std::string tamsel_port_path() { return TAMSEL_PORT_BIN; }
std::string tamsel_port_game_path() { return TAMSEL_PORT_GAME_BIN; }
std::string tamsel_port_idle_path() { return TAMSEL_PORT_IDLE_BIN; }
std::string tamsel_audio_path() { return TAMSEL_AUDIO_BIN; }

// readlink writes no terminating zero, so one byte of the buffer is kept back for it. A failed
// call gives an empty path.
std::string self_path() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    buf[n] = 0;
    return buf;
}

// The name goes into a shell command between single quotes, so it must not hold one itself.
std::string test_tmp_dir(const std::string& name) {
    std::string dir = std::string(TAMSEL_TEST_TMP) + "/" + name;
    std::string cmd = "rm -rf '" + dir + "'";
    if (system(cmd.c_str()) != 0) return dir;
    mkdir(TAMSEL_TEST_TMP, 0755);
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::string test_long_dir(const std::string& name, size_t length) {
    std::string dir = test_tmp_dir(name);
    // A level adds a slash and at most 200 letters, under the usual 255-byte limit for one name.
    // From a base of 50 characters to a length of 300, the first level adds 201 (now 251); the
    // second has part = 48 and adds 49, which gives exactly 300.
    for (char c = 'a'; dir.size() < length; c++) {
        const size_t part = length - dir.size() - 1;
        dir += "/" + std::string(part < 200 ? part : 200, c);
        mkdir(dir.c_str(), 0755);
    }
    return dir;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    // Ignored before the limit drops, because the signal's default action ends the process. The
    // destructor undoes both in reverse order for the same reason.
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    struct rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    old_soft_ = r.rlim_cur;
    // Only the soft limit moves: an unprivileged process may raise it again up to the hard limit,
    // but could not raise a lowered hard limit.
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
    struct rlimit r;
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = old_soft_;
    setrlimit(RLIMIT_FSIZE, &r);
    signal(SIGXFSZ, old_handler_);
}

// A folder that cannot be opened gives the same empty list as an empty one. readdir promises no
// order, hence the sort.
std::vector<std::string> folder_names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return names;
    while (const struct dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

static bool is_arm_elf(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    unsigned char h[20] = {};
    ssize_t n = read(fd, h, sizeof h);
    close(fd);
    // Byte 18 is the low byte of the machine field in a little-endian ELF header. A file shorter
    // than 20 bytes counts as not ARM.
    return n == (ssize_t)sizeof h && memcmp(h, "\177ELF", 4) == 0 && h[18] == 40;  // EM_ARM
}

ChildProcess start_child(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<EnvChange>& env) {
    std::vector<std::string> argv_s;
    std::string emulator = TAMSEL_TEST_EMULATOR;
    // Under user-mode emulation an ARM program cannot be started directly.
#if defined(__arm__)
    bool native = access("/proc/sys/fs/binfmt_misc/qemu-arm", F_OK) == 0 || emulator.empty() ||
                  access(emulator.c_str(), X_OK) != 0;
#else
    bool native = true;
#endif
    if (!native && is_arm_elf(program)) argv_s.push_back(emulator);
    argv_s.push_back(program);
    for (const auto& a : args) argv_s.push_back(a);

    std::vector<std::string> env_s;
    for (char** e = environ; *e != nullptr; e++) {
        std::string kv = *e;
        std::string k = kv.substr(0, kv.find('='));
        bool replaced = false;
        // An inherited variable is dropped for an unset too; the loop below adds back only names
        // that get a value.
        for (const auto& c : env)
            if (c.name == k) replaced = true;
        if (!replaced) env_s.push_back(kv);
    }
    // A later change of the same name wins (a caller's extra over a default).
    for (size_t i = 0; i < env.size(); i++) {
        bool later = false;
        for (size_t j = i + 1; j < env.size(); j++) later |= env[j].name == env[i].name;
        if (!later && !env[i].unset) env_s.push_back(env[i].name + "=" + env[i].value);
    }

    // These pointers reach into the strings of argv_s and env_s, so both lists must be complete
    // before the first pointer is taken and must live until the spawn.
    std::vector<char*> argv, envp;
    for (auto& s : argv_s) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_s) envp.push_back(s.data());
    envp.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    ChildProcess child;
    // Close-on-exec: a second child started meanwhile must not hold them.
    if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
        child.error = "pipe failed";
        return child;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The copies on 1 and 2 do not inherit close-on-exec, so they stay open in the new program
    // while the original pipe ends close.
    posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&fa, out_pipe[0]);
    posix_spawn_file_actions_addclose(&fa, err_pipe[0]);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must give up its write ends, or its reads would never see end of file.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        child.error = std::string("cannot start ") + argv[0] + ": " + strerror(rc);
        return child;
    }
    child.pid = pid;
    child.out_fd = out_pipe[0];
    child.err_fd = err_pipe[0];
    return child;
}

// Zero seconds means no deadline. The time counts from this call, not from the child's start.
static ChildResult finish_child_by(ChildProcess& child, double seconds) {
    ChildResult r{-1, "", child.error};
    if (child.pid < 0) return r;
    // Both pipes are polled together: reading one to its end first could leave the child blocked
    // on the other once that is full.
    struct pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_count = 2;
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    bool killed = false;
    while (open_count > 0) {
        int wait_ms = -1;
        if (seconds > 0 && !killed) {
            struct timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            double left = seconds - ((double)(now.tv_sec - start.tv_sec) + (double)(now.tv_nsec - start.tv_nsec) / 1e9);
            if (left <= 0) {
                kill(child.pid, SIGKILL);
                killed = true;
            } else {
                // Rounded up, so that the last fraction of a millisecond (0.0004 s gives 1) does
                // not become a zero timeout and a busy loop.
                wait_ms = (int)(left * 1000) + 1;
            }
        }
        int rc = poll(fds, 2, wait_ms);
        if (rc < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, (size_t)n);
            } else {
                close(fds[i].fd);
                // poll skips negative descriptors, so the slot stays in place and fds and sinks
                // keep matching indexes.
                fds[i].fd = -1;
                open_count--;
            }
        }
    }
    int st = 0;
    while (waitpid(child.pid, &st, 0) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    // A child killed at the deadline gives 128 + 9 = 137.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

ChildResult finish_child(ChildProcess& child) { return finish_child_by(child, 0); }

ChildResult run_child(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<EnvChange>& env) {
    ChildProcess child = start_child(program, args, env);
    return finish_child(child);
}

ChildResult run_child_within(double seconds, const std::string& program, const std::vector<std::string>& args,
                             const std::vector<EnvChange>& env) {
    ChildProcess child = start_child(program, args, env);
    return finish_child_by(child, seconds);
}

ChildResult run_scenario(const std::string& test, const std::string& scenario, const std::vector<EnvChange>& env) {
    std::vector<EnvChange> all = env;
    // Added last, so it wins over a TAMSEL_SCENARIO in the caller's list.
    all.push_back({"TAMSEL_SCENARIO", scenario});
    return run_child(self_path(), {"--gtest_filter=" + test}, all);
}

bool in_scenario(const char* scenario) {
    const char* v = getenv("TAMSEL_SCENARIO");
    return v != nullptr && strcmp(v, scenario) == 0;
}

void expect_fatal_scenarios(const std::string& test, const std::vector<FatalScenario>& cases) {
    // EXPECT checks do not stop the loop, so one failing case still lets the rest run.
    for (const FatalScenario& c : cases) {
        ChildResult r = run_scenario(test, c.scenario);
        EXPECT_EQ(r.status, 3) << c.scenario << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.scenario << "\n" << r.err;
    }
}
