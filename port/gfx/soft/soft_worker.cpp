// The renderer worker: start, the worker thread, post and join, row claims
// and row sharing.
//
// No mutex. The hand-off words (job_seq, job_done and the two sleeping flags)
// are sequentially consistent atomics; the claim words and share_word change
// only by compare-and-swap; share_done grows by an atomic add. job_fn and
// job_arg are plain stores made before job_seq is published, share_fn and
// share_context before share_word. Sleeping is a private futex with the flag
// set before the re-check, so a wake cannot be lost: the poster stores the
// new sequence and then reads the flag; the sleeper sets the flag, reads the
// sequence again and waits only for the value it saw.
#include "gfx/soft/soft_worker.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "platform/platform.h"

s32 gfx_worker_state = -1;

WorkerBlock gfx_worker_block = {0, 0, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, 0, 0};

// Worker settings.
static s32 worker_core = 1;      // core the worker pins itself to; < 0: not pinned
static s32 share_setting = -1;   // PORT_SHARE: 0 off, 1 on
static s32 steal_setting = -1;   // PORT_WORKER_STEAL: 0 off, 1 on

// A waiting thread spins with the yield hint, reads the clock every 256
// iterations and stops spinning 2 ms after the first reading: a hand-off
// costs no system call unless the other side has slept.
enum : u32 { WORKER_CLOCK_EVERY = 256 };
static const u64 WORKER_SPIN_NS = 2000000;

enum : u32 { SHARE_ITEMS = 1024, SHARE_MASK = 0x3FF, SHARE_CHUNK_MAX = 255 };

static inline u32 load(const u32* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
static inline s32 load(const s32* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
static inline void store(u32* p, u32 v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
static inline void store(s32* p, s32 v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
static inline bool cas(u32* p, u32 expected, u32 desired) {
    return __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST,
                                       __ATOMIC_SEQ_CST);
}

static inline void worker_yield() { __asm__ volatile("yield" ::: "memory"); }

static u64 worker_now_ns() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (u64)ts.tv_sec * 1000000000ull + (u64)ts.tv_nsec;
}

// Sleeps while *word holds value. A signal (the sampling profiler's among
// them) interrupts the wait; it is simply made again.
static void worker_futex_wait(u32* word, u32 value) {
    while (syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0) != 0) {
        if (errno != EINTR) return;  // EAGAIN: the word changed before the wait
        if (load(word) != value) return;
    }
}

static void worker_futex_wake(u32* word) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// The spin's time limit: armed by the first clock reading, checked every
// 256th iteration.
struct WorkerSpin {
    u32 count;
    u64 deadline;
    void reset() {
        count = 0;
        deadline = 0;
    }
    // Counts an iteration; true when the spin is over.
    bool expired() {
        if ((++count % WORKER_CLOCK_EVERY) != 0) return false;
        const u64 now = worker_now_ns();
        if (deadline == 0) {
            deadline = now + WORKER_SPIN_NS;
            return false;
        }
        return now >= deadline;
    }
};

static void* worker_main(void*);

// ---------------------------------------------------------------------------
// Start

void gfx_worker_set_mode(s32 caller_core, s32 worker, s32 keep_off) {
    gfx_worker_block.caller_core = caller_core;
    worker_core = worker;
    gfx_worker_block.cores_keep_off = keep_off;
}

s32 gfx_worker_start() {
    if (gfx_worker_state >= 0) return gfx_worker_state;
    gfx_worker_state = 0;
    const char* threads = port_getenv("TAMSEL_THREADS");
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (threads != nullptr && threads[0] == '1') {
        fprintf(stderr, "worker: off (%s=1), %ld cores online\n", "TAMSEL_THREADS", cores);
        return 0;
    }
    if (gfx_worker_block.cores_keep_off) {
        fprintf(stderr, "worker: off (PORT_DRAW_CORES), %ld cores online\n", cores);
        return 0;
    }
    if (cores < 2) {
        fprintf(stderr, "worker: off, %ld core online\n", cores);
        return 0;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, 262144);
    pthread_t thread;
    const int failed = pthread_create(&thread, &attr, worker_main, nullptr);
    pthread_attr_destroy(&attr);
    if (failed != 0) {
        fprintf(stderr, "worker: off, pthread_create failed\n");
        return 0;
    }
    if (gfx_worker_block.caller_core >= 0) port_cpu_pin_thread(gfx_worker_block.caller_core);
    gfx_worker_state = 1;
    if (gfx_worker_block.caller_core == 0 && worker_core == 1)
        fprintf(stderr, "worker: on, %ld cores online (game thread on core 0, worker on core 1)\n", cores);
    else
        fprintf(stderr,
                "worker: on, %ld cores online (the render thread's helper; worker on core %d, -1: "
                "not pinned)\n",
                cores, (int)worker_core);
    return 1;
}

// ---------------------------------------------------------------------------
// The worker thread

static void* worker_main(void*) {
    port_fpu_check_flush_to_zero("renderer worker");
    pthread_setname_np(pthread_self(), "renderer worker");
    if (worker_core >= 0) port_cpu_pin_thread(worker_core);
    WorkerBlock* b = &gfx_worker_block;
    u32 seen = 0;
    WorkerSpin spin;
    for (;;) {
        // Spin: new jobs and row shares are taken at once.
        spin.reset();
        bool job = false;
        for (;;) {
            if (load(&b->job_seq) != seen) {
                job = true;
                break;
            }
            const u32 w = load(&b->share_word);
            if ((w & SHARE_MASK) < ((w >> 10) & SHARE_MASK) && gfx_worker_steal_rows() > 0) {
                spin.reset();
                continue;
            }
            worker_yield();
            if (spin.expired()) break;
        }
        // Sleep until the next post; row shares are not seen meanwhile.
        if (!job) {
            while (load(&b->job_seq) == seen) {
                store(&b->worker_sleeping, 1);
                if (load(&b->job_seq) == seen) worker_futex_wait(&b->job_seq, seen);
                store(&b->worker_sleeping, 0);
            }
        }
        // Take the job unless the caller has.
        const u32 seq = load(&b->job_seq);
        seen = seq;
        if (!cas(&b->job_claim, seq - 1, seq)) continue;
        b->job_fn(b->job_arg);
        store(&b->job_done, seq);
        if (load(&b->caller_sleeping)) worker_futex_wake(&b->job_done);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Post and join

void gfx_worker_post(GfxWorkerJob fn, void* arg) {
    if (gfx_worker_state != 1) {
        fn(arg);
        return;
    }
    WorkerBlock* b = &gfx_worker_block;
    b->job_fn = fn;
    b->job_arg = arg;
    // Only the caller posts: a plain increment between full barriers.
    store(&b->job_seq, load(&b->job_seq) + 1);
    if (load(&b->worker_sleeping)) worker_futex_wake(&b->job_seq);
    b->posts++;
}

void gfx_worker_join() {
    WorkerBlock* b = &gfx_worker_block;
    if (gfx_worker_state != 1) return;
    const u32 seq = load(&b->job_seq);
    if (load(&b->job_done) == seq) return;
    if (steal_setting < 0) {
        const char* v = port_getenv("PORT_WORKER_STEAL");
        steal_setting = (v != nullptr && v[0] == '0') ? 0 : 1;
    }
    // A job the worker has not started runs here: no waiting for a sleeper.
    if (steal_setting && cas(&b->job_claim, seq - 1, seq)) {
        b->job_fn(b->job_arg);
        store(&b->job_done, seq);
        b->caller_ran++;
        return;
    }
    WorkerSpin spin;
    spin.reset();
    while (load(&b->job_done) == seq - 1) {
        worker_yield();
        if (spin.expired()) break;
    }
    if (load(&b->job_done) == seq) return;
    b->join_sleeps++;
    while (load(&b->job_done) != seq) {
        store(&b->caller_sleeping, 1);
        const u32 done = load(&b->job_done);
        if (done != seq) worker_futex_wait(&b->job_done, done);
        store(&b->caller_sleeping, 0);
    }
}

void gfx_worker_take_stats(u32* posts, u32* sleeps) {
    if (posts != nullptr) *posts = gfx_worker_block.posts;
    if (sleeps != nullptr) *sleeps = gfx_worker_block.join_sleeps;
    gfx_worker_block.posts = 0;
    gfx_worker_block.join_sleeps = 0;
}

u32 gfx_worker_stolen_count() { return gfx_worker_block.caller_ran; }

// ---------------------------------------------------------------------------
// Row claims and row sharing

bool gfx_soft_claim_rows(u32* word, s32 chunk, bool from_front, s32* first, s32* end) {
    u32 w = load(word);
    for (;;) {
        const s32 next = (s32)(w & 0xFFFF), last = (s32)(w >> 16);
        if (next >= last) return false;
        s32 a, e;
        u32 updated;
        // Compared with the rows left, so that no chunk (a switch's value,
        // up to 2^31 - 1) can overflow past them.
        const bool whole = chunk >= last - next;
        if (from_front) {
            a = next;
            e = whole ? last : next + chunk;
            updated = gfx_soft_claim_word(e, last);
        } else {
            a = whole ? next : last - chunk;
            e = last;
            updated = gfx_soft_claim_word(next, a);
        }
        if (__atomic_compare_exchange_n(word, &w, updated, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            *first = a;
            *end = e;
            return true;
        }
        // w now holds the value found; try again with it.
    }
}

// One range of the share word, from the front (caller) or the back (worker).
static bool share_take(bool from_front, s32* first, s32* end) {
    WorkerBlock* b = &gfx_worker_block;
    u32 w = load(&b->share_word);
    for (;;) {
        const s32 next = (s32)(w & SHARE_MASK), last = (s32)((w >> 10) & SHARE_MASK);
        const s32 chunk = (s32)(w >> 20);
        if (next >= last) return false;
        s32 a, e;
        u32 updated;
        if (from_front) {
            a = next;
            e = next + chunk < last ? next + chunk : last;
            updated = (w & ~SHARE_MASK) | (u32)e;
        } else {
            a = last - chunk > next ? last - chunk : next;
            e = last;
            updated = (w & ~(SHARE_MASK << 10)) | (u32)a << 10;
        }
        if (__atomic_compare_exchange_n(&b->share_word, &w, updated, false, __ATOMIC_SEQ_CST,
                                        __ATOMIC_SEQ_CST)) {
            *first = a;
            *end = e;
            return true;
        }
    }
}

void gfx_worker_share_rows(GfxWorkerRows fn, void* context, s32 count, s32 chunk) {
    if (share_setting < 0) {
        const char* v = port_getenv("PORT_SHARE");
        share_setting = (v != nullptr && v[0] == '0') ? 0 : 1;
    }
    // The share word's fields hold items below 1024 and chunks of 1 to 255:
    // anything else is refused and done here alone.
    if (gfx_worker_state != 1 || !share_setting || count <= chunk || count >= (s32)SHARE_ITEMS ||
        chunk < 1 || chunk > (s32)SHARE_CHUNK_MAX) {
        fn(context, 0, count);
        return;
    }
    WorkerBlock* b = &gfx_worker_block;
    b->share_fn = fn;
    b->share_context = context;
    store(&b->share_done, 0);
    store(&b->share_word, (u32)count << 10 | (u32)chunk << 20);
    s32 mine = 0, first, end;
    while (share_take(true, &first, &end)) {
        fn(context, first, end);
        mine += end - first;
    }
    // The worker holds at most one chunk: no sleeping here.
    while (load(&b->share_done) != count - mine) worker_yield();
}

s32 gfx_worker_steal_rows() {
    WorkerBlock* b = &gfx_worker_block;
    s32 taken = 0, first, end;
    while (share_take(false, &first, &end)) {
        b->share_fn(b->share_context, first, end);
        __atomic_add_fetch(&b->share_done, end - first, __ATOMIC_SEQ_CST);
        taken += end - first;
    }
    return taken;
}
