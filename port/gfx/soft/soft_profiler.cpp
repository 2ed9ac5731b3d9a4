// The sampling profiler. The signal handler runs on any thread at any moment:
// the only shared words it writes are the sample count (atomic add), its own
// claimed sample and the in-flight count; it reads the sampling flag, the
// current frame and the buffer, all written only by the frame tick.
#include "gfx/soft/soft_profiler.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "port_outputs.h"
#include "port_task.h"

// Samples where each thread spends its CPU time during chosen frame windows and writes the samples
// out in one go. The first frame tick reads the settings and arms; later ticks start the
// per-thread timers and raise or lower the sampling flag, which the signal handler checks before
// it claims a slot in the buffer. The tick after the last window, or the finish call before that,
// stops the timers and writes the file. The stage only moves forward, so a run arms and writes at
// most once.
ProfState port_prof;

// Returns the position after the number, so the caller sees the separator. Without digits the
// result is 0.
static const char* prof_number(const char* p, s32* out) {
    while (*p == ' ' || *p == '\t') p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    s64 n = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits stop counting once n reaches 2^31, so a long number cannot overflow the 64 bits;
        // the clamp below then saturates it.
        if (n < 0x80000000ll) n = n * 10 + (*p - '0');
        p++;
    }
    if (negative) n = -n;
    *out = n > 0x7FFFFFFF ? 0x7FFFFFFF : n < -0x7FFFFFFFll - 1 ? (s32)0x80000000 : (s32)n;
    return p;
}

// "10-20,30" gives {10, 20} and {30, 30}. Windows keep their text order, and the tick takes the
// last one's end as the end of all sampling, so the latest window belongs last.
s32 port_prof_parse_windows(const char* text, ProfWindow* out) {
    s32 count = 0;
    bool more = false;  // a window after the last one kept
    const char* p = text;
    while (p != nullptr && *p != '\0' && count < PROF_WINDOWS) {
        ProfWindow w;
        p = prof_number(p, &w.first);
        w.last = w.first;
        if (*p == '-') p = prof_number(p + 1, &w.last);
        out[count++] = w;
        if (*p != ',') break;
        p++;
        more = count == PROF_WINDOWS && *p != '\0';
    }
    if (more)
        fprintf(stderr, "[prof] PORT_PROF_FRAMES: more than %d windows; only the first %d are used\n", PROF_WINDOWS,
                PROF_WINDOWS);
    // Only a null or empty text gets here, as other text yields at least one window.
    if (count == 0) {
        out[0] = {0, 0x7FFFFFFF};
        count = 1;
    }
    return count;
}

// The kernel's CPU-time clock of one thread (the thread-scheduler clock of
// that thread id).
static clockid_t prof_thread_clock(s32 tid) { return (clockid_t)((~(u32)tid << 3) | 6); }

static void prof_arm() {
    ProfState* P = &port_prof;
    // Every early return below leaves the profiler off, and later ticks do not try again.
    P->stage = PROF_OFF;
    P->path = port_getenv("PORT_PROF");
    if (P->path == nullptr || P->path[0] == '\0') return;
    if (!port_output_allowed("PORT_PROF", P->path, "nothing is sampled")) return;
    P->window_count = port_prof_parse_windows(port_getenv("PORT_PROF_FRAMES"), P->windows);
    void* buffer = mmap(nullptr, (size_t)PROF_SAMPLES * sizeof(ProfSample), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED) {
        fprintf(stderr, "[prof] no buffer\n");
        return;
    }
    P->samples = (ProfSample*)buffer;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = port_prof_signal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPROF, &sa, nullptr);
    const char* us = port_getenv("PORT_PROF_US");
    const long interval = us != nullptr ? strtol(us, nullptr, 10) : 0;
    // A missing, unreadable or out-of-range interval becomes 1000 us. It is never 0, which would
    // leave the timers disarmed.
    P->interval_us = interval < 1 || interval > 0x7FFFFFFF ? 1000 : (s32)interval;
    fprintf(stderr,
            "[prof] sampling every %ld us of each thread's CPU into %s, %d window(s), last ends at "
            "frame %ld\n",
            (long)P->interval_us, P->path, (int)P->window_count,
            (long)P->windows[P->window_count - 1].last);
    // Set last, once the buffer and the handler are in place.
    P->stage = PROF_ARMED;
}

// A timer for every thread of the process that has none yet.
static void prof_time_threads() {
    ProfState* P = &port_prof;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return;
    struct dirent* entry;
    while (P->timed_count < PROF_THREADS && (entry = readdir(dir)) != nullptr) {
        const s32 tid = (s32)strtol(entry->d_name, nullptr, 10);
        // The entries "." and ".." parse as 0 and are passed over.
        if (tid < 1) continue;
        bool known = false;
        for (s32 i = 0; i < P->timed_count; i++) known |= P->timed_threads[i] == tid;
        if (known) continue;
        struct sigevent ev;
        memset(&ev, 0, sizeof ev);
        // The signal goes to the timed thread itself, so the handler's thread id and registers are
        // that thread's.
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = SIGPROF;
        ev._sigev_un._tid = tid;
        timer_t timer;
        if (timer_create(prof_thread_clock(tid), &ev, &timer) != 0) continue;
        struct itimerspec spec;
        // 1500000 us becomes 1 s and 500000000 ns.
        spec.it_value.tv_sec = P->interval_us / 1000000;
        spec.it_value.tv_nsec = (long)(P->interval_us % 1000000) * 1000;
        spec.it_interval = spec.it_value;
        timer_settime(timer, 0, &spec, nullptr);
        P->timed_threads[P->timed_count] = tid;
        P->timers[P->timed_count] = timer;
        P->timed_count++;
    }
    closedir(dir);
}

static void prof_write() {
    ProfState* P = &port_prof;
    for (s32 i = 0; i < P->timed_count; i++) timer_delete(P->timers[i]);
    __atomic_store_n(&P->sampling, 0, __ATOMIC_SEQ_CST);
    // A handler that passed the flag before it fell finishes its sample.
    while (__atomic_load_n(&P->writers, __ATOMIC_SEQ_CST) != 0) sched_yield();
    const s32 claimed = __atomic_load_n(&P->sample_count, __ATOMIC_SEQ_CST);
    // The count runs on when the buffer is full and may wrap negative; both cases mean that all
    // slots were claimed.
    const u32 n = claimed < 0 || claimed > PROF_SAMPLES ? (u32)PROF_SAMPLES : (u32)claimed;
    // Never waits on a FIFO that nobody reads, and says when nothing was written.
    const char* why = nullptr;
    if (port_file_write_whole(P->path, P->samples, sizeof(ProfSample) * n, &why) == 0)
        fprintf(stderr, "[prof] %u samples -> %s (main tid %ld, %d threads timed)\n", n, P->path,
                (long)getpid(), (int)P->timed_count);
    else
        fprintf(stderr, "[prof] %u samples not written to %s (%s)\n", n, P->path, why != nullptr ? why : "?");
    P->stage = PROF_FINISHED;
}

void port_prof_frame_at(s32 f) {
    ProfState* P = &port_prof;
    if (P->stage == PROF_UNSEEN) prof_arm();
    if (P->stage != PROF_ARMED) return;
    bool in = false;
    for (s32 i = 0; i < P->window_count; i++) in |= P->windows[i].first <= f && f <= P->windows[i].last;
    P->current_frame = f;
    // Threads are looked up only when sampling is about to start, so one created inside a window
    // gets its timer at the next window's start. Timers keep firing between windows, where the
    // handler returns at once.
    if (in && !P->sampling) prof_time_threads();
    __atomic_store_n(&P->sampling, in ? 1 : 0, __ATOMIC_SEQ_CST);
    // With the window 10-20, frame 20 is still sampled whole and the tick of frame 21 writes.
    if (f <= P->windows[P->window_count - 1].last) return;
    prof_write();
}

void port_prof_frame() { port_prof_frame_at(port_gfx_task_count()); }

void port_prof_finish() {
    if (port_prof.stage == PROF_ARMED) prof_write();
}

void port_prof_signal(int, siginfo_t*, void* context) {
    ProfState* P = &port_prof;
    if (!__atomic_load_n(&P->sampling, __ATOMIC_SEQ_CST)) return;
    const int saved_errno = errno;  // the thread-id call must not disturb the interrupted code
    __atomic_add_fetch(&P->writers, 1, __ATOMIC_SEQ_CST);
    // The atomic add gives each handler its own slot, even when several threads are interrupted
    // together.
    const s32 k = __atomic_fetch_add(&P->sample_count, 1, __ATOMIC_SEQ_CST);
    if (k >= 0 && k < PROF_SAMPLES) {
        const ucontext_t* uc = (const ucontext_t*)context;
        ProfSample* s = &P->samples[k];
        s->frame = (u32)P->current_frame;
        s->thread_id = (u32)syscall(SYS_gettid);
        s->pc = (u32)uc->uc_mcontext.arm_pc;
        s->lr = (u32)uc->uc_mcontext.arm_lr;
    }
    __atomic_sub_fetch(&P->writers, 1, __ATOMIC_SEQ_CST);
    errno = saved_errno;
}
