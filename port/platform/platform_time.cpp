// The monotonic clock, sleeps, the log file and the process's memory usage.
// No state of their own: any thread may call them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "port.h"
#include "port_outputs.h"
#include "port_rom.h"

uint64_t port_now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

// Sleeps whole: a signal (the sampling profiler's among them) interrupts a
// sleep, which then goes on for the time left.
void port_sleep_ms(unsigned ms) {
    struct timespec ts;
    ts.tv_sec = (time_t)(ms / 1000);
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void port_sleep_until_ns(uint64_t deadline) {
    struct timespec ts;
    ts.tv_sec = (time_t)(deadline / 1000000000ull);
    ts.tv_nsec = (long)(deadline % 1000000000ull);
    // An absolute wake time: an interrupted sleep is made again unchanged.
    while (port_now_ns() < deadline &&
           clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

// PORT_LOG names the log file: the previous one is kept as "<name>.old" and
// standard error is reopened on the new one. Runs before any other thread.
// Only a regular file is a log: a folder (or a device, a FIFO) of that name
// would be moved away or written into, so the log stays on standard error.
// So it does when the log, or the name its previous one would move to, is
// a file the run reads or another output's (port_output_conflict), or a
// cartridge image: the ROM may not be known yet when it is searched for.
static const char* port_log_conflict(const char* path) {
    const char* what = port_output_conflict("PORT_LOG", path);
    u8 header[PORT_ROM_HEADER_SIZE];
    int order;
    if (what == nullptr && port_rom_probe(path, header, &order)) what = "a ROM";
    return what;
}

void port_log_open() {
    const char* path = port_getenv("PORT_LOG");
    if (path == nullptr || path[0] == 0) return;
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        port_log("[port] PORT_LOG %s is not a regular file: the log stays on standard error\n", path);
        return;
    }
    char old_name[1024];
    int n = snprintf(old_name, sizeof old_name, "%s.old", path);
    bool old_fits = n >= 0 && n < (int)sizeof old_name;
    const char* what = port_log_conflict(path);
    if (what == nullptr && old_fits) what = port_log_conflict(old_name);
    if (what != nullptr) {
        port_log("[port] PORT_LOG %s is %s: the log stays on standard error\n", path, what);
        return;
    }
    if (old_fits) rename(path, old_name);
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        port_log("[port] cannot open the log %s (%s): the log stays on standard error\n", path, strerror(errno));
        return;
    }
    if (fd != 2) {
        dup2(fd, 2);
        close(fd);
    }
}

// Resident and peak resident size in kilobytes, from /proc/self/status.
int32_t port_memory_usage(long* rss_kb, long* peak_kb) {
    *rss_kb = 0;
    *peak_kb = 0;
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr) return -1;
    char line[128];
    while (fgets(line, sizeof line, f) != nullptr) {
        if (strncmp(line, "VmRSS:", 6) == 0)
            *rss_kb = strtol(line + 6, nullptr, 10);
        else if (strncmp(line, "VmHWM:", 6) == 0)
            *peak_kb = strtol(line + 6, nullptr, 10);
    }
    fclose(f);
    return 0;
}
