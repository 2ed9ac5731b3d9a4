// The system calls below the output, in one table so that tests can stand a
// fake OSS device in for the real one.
#include "helper.h"

#include <cerrno>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

HelperSys helper_sys;

// stat follows symbolic links, so a link is classed by what it points to. Any failure of stat, not
// just an absent path, counts as missing.
static HelperFileKind sys_file_kind(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return HELPER_FILE_MISSING;
    if (S_ISCHR(st.st_mode)) return HELPER_FILE_CHAR;
    if (S_ISFIFO(st.st_mode)) return HELPER_FILE_FIFO;
    return HELPER_FILE_OTHER;
}

static int sys_open_output(const char* path, int flags, int mode) {
    int fd;
    // An open that blocks, as on a FIFO without a reader, can be cut short by a signal; only that
    // error is tried again.
    do fd = open(path, flags | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

static int sys_dsp_ioctl(int fd, unsigned long request, void* arg) { return ioctl(fd, request, arg); }

static double sys_now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static void sys_sleep_seconds(double s) {
    // Written as a negation so that NaN returns here too.
    if (!(s > 0)) return;
    struct timespec ts;
    ts.tv_sec = (time_t)s;
    // 1.5 s becomes tv_sec 1 and tv_nsec 500000000.
    ts.tv_nsec = (long)((s - (double)ts.tv_sec) * 1e9);
    // nanosleep stores the time left in its second argument, so an interrupted sleep resumes
    // instead of starting over.
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

static void sys_lock_memory() { (void)mlockall(MCL_CURRENT | MCL_FUTURE); }

static int sys_set_fifo_priority(int priority) {
    struct sched_param sp = {};
    sp.sched_priority = priority;
    // Gives the error number as its result, 0 for success, and does not use errno.
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp);
}

static int sys_set_nice(int nice) {
    // The thread's own id: on Linux a nice value belongs to one thread.
    if (setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), nice) != 0) return errno;
    return 0;
}

static int sys_reserve(int fd, off_t size) { return posix_fallocate(fd, 0, size); }

// Must run before the first call through the table; a later call puts the real functions back.
void helper_sys_reset() {
    helper_sys.file_kind = sys_file_kind;
    helper_sys.open_output = sys_open_output;
    helper_sys.dsp_ioctl = sys_dsp_ioctl;
    helper_sys.now = sys_now;
    helper_sys.sleep_seconds = sys_sleep_seconds;
    helper_sys.lock_memory = sys_lock_memory;
    helper_sys.set_fifo_priority = sys_set_fifo_priority;
    helper_sys.set_nice = sys_set_nice;
    helper_sys.reserve = sys_reserve;
}
