// Log, fatal stop, fault reports, settings, whole-file helpers and buffers.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include "port.h"
#include "port_devices.h"
#include "port_diag.h"
#include "port_outputs.h"
#include "platform/platform.h"

extern "C" char __executable_start[];
extern "C" char __port_code_end[];

static char port_fatal_buf[1024];
static int port_fatal_entries;          // atomic: fatals begun, on any thread
static pthread_t port_fatal_reporter;   // atomic: the thread reporting the first
static bool port_fatal_fault;           // atomic: the stop is a fault signal's
alignas(16) static char port_alt_stack[0x40000];

enum { PORT_STACK_TABLE_SIZE = 64 };
static struct {
    uintptr_t start, end;
} port_stack_table[PORT_STACK_TABLE_SIZE];
static int port_stack_count;

void port_stack_table_add(uintptr_t start, uintptr_t end) {
    if (port_stack_count < PORT_STACK_TABLE_SIZE) {
        port_stack_table[port_stack_count].start = start;
        port_stack_table[port_stack_count].end = end;
        port_stack_count++;
    }
}

void port_log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

int port_format(char* buf, size_t size, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

static void port_write_direct(const char* text, size_t len) {
    while (len > 0) {
        ssize_t n = write(2, text, len);
        if (n <= 0) return;
        text += n;
        len -= (size_t)n;
    }
}

static void port_write_text(const char* text) { port_write_direct(text, strlen(text)); }

void port_fatal(const char* fmt, ...) {
    if (__atomic_fetch_add(&port_fatal_entries, 1, __ATOMIC_ACQ_REL) != 0) {
        // Another thread's report ends the process after putting the screen
        // and the clock back: wait for it, at most 2 s (it could be waiting
        // for a lock this thread holds). A fault inside the report itself,
        // on its own thread, ends the process at once.
        if (!pthread_equal(__atomic_load_n(&port_fatal_reporter, __ATOMIC_ACQUIRE), pthread_self())) {
            struct timespec wait = {2, 0};
            while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
            }
        }
        port_write_text("\n[port] a second fault while reporting the first one\n");
        _exit(4);
    }
    __atomic_store_n(&port_fatal_reporter, pthread_self(), __ATOMIC_RELEASE);
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(port_fatal_buf, 1023, fmt, ap);
    va_end(ap);
    if (n < 0) n = 0;
    if (n > 1022) n = 1022;
    port_fatal_buf[n] = '\n';
    port_fatal_buf[n + 1] = 0;
    port_write_text("\n[port] FATAL: ");
    port_write_direct(port_fatal_buf, (size_t)n + 1);
    port_screen_restore_if_on();
    port_clock_restore_crash();
    port_save_at_fatal(__atomic_load_n(&port_fatal_fault, __ATOMIC_ACQUIRE));
    port_os_dump();
    fflush(stderr);
    _exit(3);
}

void port_exit(int status) {
    port_screen_finish_if_on(status);
    port_clock_restore_at_exit();
    fflush(stdout);
    fflush(stderr);
    _exit(status);
}

void port_signal_write_hex(const char* text, u32 value) {
    char buf[24 + 8 + 1];
    size_t len = strnlen(text, 23);
    memcpy(buf, text, len);
    for (int i = 0; i < 8; i++) buf[len + i] = "0123456789abcdef"[(value >> (28 - 4 * i)) & 15];
    buf[len + 8] = ' ';
    port_write_direct(buf, len + 9);
}

void port_print_call_chain() {
    void* frames[33];
    int n = backtrace(frames, 33);
    port_log("[port] call chain:");
    // The first entry is this function itself.
    for (int i = 1; i < n; i++) port_log(" %p", frames[i]);
    port_log("\n");
}

static bool port_is_code_address(u32 v) {
    return v >= (uintptr_t)__executable_start && v < (uintptr_t)__port_code_end;
}

static void port_signal_report(int sig, siginfo_t* info, void* uc_) {
    ucontext_t* uc = (ucontext_t*)uc_;
    const mcontext_t& mc = uc->uc_mcontext;
    port_signal_write_hex("\n[port] signal ", (u32)sig);
    port_signal_write_hex("addr ", (u32)(uintptr_t)info->si_addr);
    port_signal_write_hex("pc ", mc.arm_pc);
    port_signal_write_hex("lr ", mc.arm_lr);
    port_signal_write_hex("sp ", mc.arm_sp);
    port_write_text("\n[port] code addresses on the stack:");
    uintptr_t sp = mc.arm_sp & ~(uintptr_t)3, end = 0;
    for (int i = 0; i < port_stack_count; i++)
        if (sp >= port_stack_table[i].start && sp < port_stack_table[i].end) end = port_stack_table[i].end;
    if (end != 0) {
        const u32* p = (const u32*)sp;
        const u32* stop = (const u32*)end;
        if (getenv("PORT_STACK_WORDS") != nullptr)
            for (int i = 0; i < 32 && p + i < stop; i++) port_signal_write_hex(" ", p[i]);
        int found = 0;
        for (; p < stop && found < 16; p++)
            if (port_is_code_address(*p)) {
                port_signal_write_hex(" ", *p);
                found++;
            }
    }
    port_write_text("\n");
    __atomic_store_n(&port_fatal_fault, true, __ATOMIC_RELEASE);
    port_fatal("signal %d at address %p: pc %08lx lr %08lx sp %08lx r0 %08lx r1 %08lx r2 %08lx r3 %08lx", sig,
               info->si_addr, mc.arm_pc, mc.arm_lr, mc.arm_sp, mc.arm_r0, mc.arm_r1, mc.arm_r2, mc.arm_r3);
}

static void port_time_limit_reached(int, siginfo_t*, void* uc_) {
    ucontext_t* uc = (ucontext_t*)uc_;
    port_print_call_chain();
    port_fatal("time limit (PORT_MAX_SECONDS) reached: pc %08lx lr %08lx", uc->uc_mcontext.arm_pc,
               uc->uc_mcontext.arm_lr);
}

void port_install_fault_handlers() {
    stack_t ss = {};
    ss.ss_sp = port_alt_stack;
    ss.ss_size = sizeof(port_alt_stack);
    sigaltstack(&ss, nullptr);

    struct sigaction sa = {};
    sa.sa_sigaction = port_signal_report;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    const int sigs[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
    for (int s : sigs) sigaction(s, &sa, nullptr);

    long limit;
    if (port_env_number("PORT_MAX_SECONDS", 10, 0, &limit, "a number of seconds")) {
        struct sigaction al = {};
        al.sa_sigaction = port_time_limit_reached;
        al.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&al.sa_mask);
        sigaction(SIGALRM, &al, nullptr);
        alarm((unsigned)limit);
    }
}

const char* port_getenv(const char* name) { return getenv(name); }

// Settings whose text cannot be used are reported once each (some are read
// at every frame), from any thread. The names are the program's own few, so
// the table overflowing is a fault of the program.
enum { PORT_ENV_REPORTED_MAX = 32 };
static const char* port_env_reported[PORT_ENV_REPORTED_MAX];
static int port_env_reported_count;
static pthread_mutex_t port_env_lock = PTHREAD_MUTEX_INITIALIZER;

void port_env_refuse(const char* name, const char* text, const char* expected, const char* outcome) {
    pthread_mutex_lock(&port_env_lock);
    for (int i = 0; i < port_env_reported_count; i++)
        if (port_env_reported[i] != nullptr && strcmp(port_env_reported[i], name) == 0) {
            pthread_mutex_unlock(&port_env_lock);
            return;
        }
    if (port_env_reported_count == PORT_ENV_REPORTED_MAX)
        port_fatal("settings: more than %d unusable settings to report", PORT_ENV_REPORTED_MAX);
    port_env_reported[port_env_reported_count++] = strdup(name);  // a caller's name may be a temporary
    pthread_mutex_unlock(&port_env_lock);
    port_log("[port] %s: \"%s\" is not %s; %s\n", name, text, expected, outcome ? outcome : "ignored");
}

// A whole number in the base and nothing after it; false for an empty text,
// trailing characters or a value that does not fit.
static bool port_parse_number(const char* text, int base, long* value, const char** end) {
    char* e;
    errno = 0;
    long v = strtol(text, &e, base);
    if (e == text || errno == ERANGE) return false;
    *value = v;
    *end = e;
    return true;
}

bool port_env_number(const char* name, int base, long min, long* value, const char* expected, const char* outcome) {
    const char* v = getenv(name);
    if (v == nullptr || v[0] == 0) return false;
    const char* end;
    long n;
    if (port_parse_number(v, base, &n, &end) && *end == 0 && n >= min) {
        *value = n;
        return true;
    }
    char what[64];
    if (expected == nullptr) {
        if (min == LONG_MIN)
            snprintf(what, sizeof what, "a number");
        else
            snprintf(what, sizeof what, "a number of %ld or more", min);
        expected = what;
    }
    port_env_refuse(name, v, expected, outcome);
    return false;
}

long port_env_int(const char* name, long def) {
    long v;
    return port_env_number(name, 0, LONG_MIN, &v, nullptr) ? v : def;
}

// The whole list is read before the answer counts: a malformed item anywhere
// refuses the list, so that "5," or "abc" selects nothing instead of frame 0.
// The lists name frames, which count from 0: a negative number or a range
// that ends before it starts ("-5", "40-20") can select nothing, so it is
// told as a mistake instead of giving a run without its pictures or dumps.
bool port_env_in_ranges(const char* name, long n) {
    const char* v = getenv(name);
    if (v == nullptr || v[0] == 0) return false;
    bool match = false;
    const char* p = v;
    for (;;) {
        long a, b;
        const char* e;
        if (!port_parse_number(p, 0, &a, &e) || a < 0) break;
        b = a;
        if (*e == '-' && (!port_parse_number(e + 1, 0, &b, &e) || b < a)) break;
        match = match || (a <= n && n <= b);
        if (*e == 0) return match;
        if (*e != ',') break;
        p = e + 1;
    }
    port_env_refuse(name, v, "a list of frame numbers and ranges (a-b, 0 <= a <= b) separated by commas");
    return false;
}

double port_cpu_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// A FIFO's reader that takes nothing for this long is given up on: a write
// of the port never waits for ever (a fatal report's RAM dump among them).
enum { PORT_FIFO_PATIENCE_MS = 2000 };

static u64 port_monotonic_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000u + (u64)ts.tv_nsec / 1000000u;
}

bool port_write_fd(int fd, const void* data, size_t len, const char** why) {
    static const char* const stalled = "its reader took nothing for 2 s";
    const char* at = (const char*)data;
    u64 deadline = 0;
    while (len > 0) {
        ssize_t n = write(fd, at, len);
        if (n > 0) {
            at += n;
            len -= (size_t)n;
            deadline = 0;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Only a FIFO is left non-blocking: wait for room, boundedly.
            // Signals (the profiler's) cut the poll short, so the limit is
            // a deadline since the last byte taken.
            u64 now = port_monotonic_ms();
            if (deadline == 0) deadline = now + PORT_FIFO_PATIENCE_MS;
            if (now >= deadline) {
                if (why != nullptr) *why = stalled;
                return false;
            }
            struct pollfd p = {fd, POLLOUT, 0};
            poll(&p, 1, (int)(deadline - now));
            continue;
        }
        if (why != nullptr) *why = n < 0 ? strerror(errno) : "nothing written";
        return false;
    }
    return true;
}

// A FIFO's descriptor stays non-blocking, so that its writes go through
// port_write_fd's bounded wait; any other blocks as usual.
static bool port_fd_blocking_unless_fifo(int fd) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode)) return true;
    int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

int port_open_file(const char* path, int flags, bool fifo_ok, const char** why) {
    static const char* const fifo_text = "a FIFO that no process reads";
    // Opened without waiting: the open of a FIFO would otherwise wait for
    // the process at its other end, for ever when there is none.
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (why != nullptr) *why = errno == ENXIO ? fifo_text : strerror(errno);
        return -1;
    }
    struct stat st;
    const char* refused = nullptr;
    if (fstat(fd, &st) != 0)
        refused = strerror(errno);
    else if (S_ISFIFO(st.st_mode) && !fifo_ok)
        refused = "a FIFO, not a regular file";
    else if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        refused = S_ISDIR(st.st_mode) ? "a folder" : "not a regular file";
    if (refused == nullptr && !port_fd_blocking_unless_fifo(fd)) refused = strerror(errno);
    if (refused != nullptr) {
        close(fd);
        if (why != nullptr) *why = refused;
        return -1;
    }
    return fd;
}

int port_file_write(const char* path, const void* data, size_t len, int truncate, const char** why) {
    int fd = port_open_file(path, O_WRONLY | O_CREAT | (truncate ? O_TRUNC : O_APPEND), true, why);
    if (fd < 0) return -1;
    bool ok = port_write_fd(fd, data, len, why);
    if (close(fd) != 0 && ok) {
        if (why != nullptr) *why = strerror(errno);
        ok = false;
    }
    return ok ? 0 : -1;
}

int port_file_write_whole(const char* path, const void* data, size_t len, const char** why) {
    return port_file_write(path, data, len, 1, why);
}

// Makes a rename in the folder of `path` durable.
static void port_sync_folder_of(const char* path) {
    char dir[1024];
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        strcpy(dir, ".");
    } else {
        size_t len = slash == path ? 1 : (size_t)(slash - path);
        if (len >= sizeof dir) return;
        memcpy(dir, path, len);
        dir[len] = 0;
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The new contents go to "<path>.tmp", reach the disk (fsync), and only then
// take the name by a rename, which the folder's fsync makes durable: a power
// cut leaves the old file or the new one, never a part of one. A failed try
// removes its temporary file and leaves the old file as it was.
int port_write_file_atomic(const char* path, const void* data, size_t len) {
    char tmp[1024];
    int n = snprintf(tmp, sizeof tmp, "%s.tmp", path);
    if (n < 0 || n >= (int)sizeof tmp) return -1;
    // The temporary name is this writer's own: whatever holds it (the file a
    // cut-off try left, a FIFO, a link) is removed, and O_EXCL makes a new
    // file, so the write neither waits on a FIFO nor goes through a link
    // into another file.
    unlink(tmp);
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // the mode fopen gives
    if (fd < 0) return -1;
    // The file it replaces keeps its mode (a save made private stays so).
    struct stat st;
    bool ok = !(stat(path, &st) == 0 && S_ISREG(st.st_mode) && fchmod(fd, st.st_mode & 07777) != 0);
    // Plain writes, no stdio buffer: a fatal stop may write the save from a
    // signal handler.
    const char* at = (const char*)data;
    for (size_t left = len; ok && left > 0;) {
        ssize_t n = write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            at += n;
            left -= (size_t)n;
        }
    }
    ok = ok && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (!ok || rename(tmp, path) != 0) {
        unlink(tmp);
        return -1;
    }
    port_sync_folder_of(path);
    return 0;
}

bool port_fd_is_regular(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool port_out_path(char* buf, size_t size, const char* name_fmt, ...) {
    const char* folder = port_getenv("PORT_OUT");
    if (folder == nullptr || folder[0] == 0) folder = "/tmp";
    int n = snprintf(buf, size, "%s/", folder);
    if (n < 0 || (size_t)n >= size) return false;
    va_list ap;
    va_start(ap, name_fmt);
    int m = vsnprintf(buf + n, size - (size_t)n, name_fmt, ap);
    va_end(ap);
    return m >= 0 && (size_t)m < size - (size_t)n;
}

int port_open_out(const char* path, int truncate) {
    // Opened without waiting: a FIFO that nobody reads is refused at once
    // instead of holding the run for ever; the writes then block as usual.
    int fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (truncate ? O_TRUNC : O_APPEND),
                  0644);
    if (fd < 0) return -1;
    if (!port_fd_blocking_unless_fifo(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

static int port_file_reserve_disk(int fd, long long size) { return posix_fallocate(fd, 0, (off_t)size); }
int (*port_file_reserve)(int fd, long long size) = port_file_reserve_disk;

long port_file_read_whole(const char* path, void* buf, size_t len) {
    int fd = port_open_file(path, O_RDONLY, false, nullptr);
    if (fd < 0) return -1;
    size_t got = 0;
    // A read that fails part of the way (an I/O error) is no file.
    bool failed = false;
    while (got < len) {
        ssize_t n = read(fd, (char*)buf + got, len - got);
        if (n < 0 && errno == EINTR) continue;
        failed = n < 0;
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    return failed ? -1 : (long)got;
}

void* port_xmalloc(size_t size) {
    void* p = malloc(size ? size : 1);
    if (p == nullptr) port_fatal("no memory for %u bytes", (unsigned)size);
    return p;
}

struct PortScratch {
    void* data;
    size_t capacity;
};
static PortScratch port_scratch[2];

static void* port_scratch_get(PortScratch* s, size_t size) {
    if (s->data != nullptr && s->capacity >= size) return s->data;
    free(s->data);
    s->data = malloc(size ? size : 1);
    s->capacity = size;
    if (s->data == nullptr) port_fatal("no memory for a %u-byte buffer", (unsigned)size);
    return s->data;
}

void* port_scratch_a(size_t size) { return port_scratch_get(&port_scratch[0], size); }
void* port_scratch_b(size_t size) { return port_scratch_get(&port_scratch[1], size); }
