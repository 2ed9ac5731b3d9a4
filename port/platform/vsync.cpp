// Vsync tracking: a phase-locked model of the panel's vsync (a reference
// time and a period), fed by every vsync the present thread sees (after a
// wait or a page pan). The grid's latest vsync is published for the
// runtime's retrace clock, and the game's thread can sleep until a vsync of
// the grid. When the driver's wait proves useless the tracking is dropped
// for the run and the runtime's 60 Hz grid on the monotonic clock (the "old
// wait") takes over.
//
// Threads: the present thread notes and waits; the game's host thread (or a
// thread waiting for a frame deadline) reads the grid and waits on it. The
// grid and period are written by the present thread only; the published
// vsync is the one field read across threads without a lock.
#include <sched.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "gfx/gfx_task.h"
#include "platform/platform.h"
#include "platform/platform_devices.h"
#include "platform/screen_shared.h"
#include "port.h"

// A note counts as in step within 1.5 ms of the grid and at most 8 periods
// after it: a panel at 60 Hz never drifts that far between two notes, while
// a late pan does.
static const double PORT_VSYNC_STEP_NS = 1500000.0;
static const s64 PORT_VSYNC_MAX_PERIODS = 8;
// The period estimate stays within 55 and 66.7 Hz.
static const double PORT_VSYNC_PERIOD_MIN = 15000000.0;
static const double PORT_VSYNC_PERIOD_MAX = 18200000.0;
// Notes closer than 4 ms come from a wait that did not wait.
static const u64 PORT_VSYNC_TOO_SOON_NS = 3999999;

struct VsyncGrid {
    u64 previous;
    u64 noted;
    double grid;
    u64 after_gaps;
    u32 in_step;
    u64 measured;
    double deviation_sum;
    double deviation_max;
    u32 too_soon;
    u32 misses;
    u64 off_grid;
    bool in_use;
    double period;
    u32 period_int;
    u64 last_vsync;  // atomic
    u64 waits;
    u32 failures;
    bool requested;  // under the present lock
    u64 simulated_period;
    bool waiting;  // under the vsync lock
    int fd;
};

static const VsyncGrid PORT_VSYNC_FRESH = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false, 16666667.0, 16666667, 0, 0, 0,
                                           false, 0, false, -1};
static VsyncGrid port_vsync = PORT_VSYNC_FRESH;

static pthread_mutex_t port_vsync_mutex = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t port_vsync_cond;
static bool port_vsync_cond_made;

static bool port_vsync_in_use_now() { return __atomic_load_n(&port_vsync.in_use, __ATOMIC_ACQUIRE); }

static void port_vsync_publish(u64 t) { __atomic_store_n(&port_vsync.last_vsync, t, __ATOMIC_RELEASE); }

bool port_vsync_in_use() { return port_vsync_in_use_now(); }

void port_vsync_turn_off() { __atomic_store_n(&port_vsync.in_use, false, __ATOMIC_RELEASE); }

uint64_t port_vsync_last() { return __atomic_load_n(&port_vsync.last_vsync, __ATOMIC_ACQUIRE); }

uint32_t port_vsync_period() { return __atomic_load_n(&port_vsync.period_int, __ATOMIC_RELAXED); }

void port_vsync_lock() { pthread_mutex_lock(&port_vsync_mutex); }
void port_vsync_unlock() { pthread_mutex_unlock(&port_vsync_mutex); }

// ---- Set-up ----

static void port_vsync_make_cond() {
    if (port_vsync_cond_made) return;
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&port_vsync_cond, &attr);
    pthread_condattr_destroy(&attr);
    port_vsync_cond_made = true;
}

static void port_vsync_follow_line(const char* suffix) {
    port_log("[play] vsync: the retraces follow the panel's vsync%s; the game thread sleeps until it (PORT_VSYNC_WAIT=0: "
             "off)\n",
             suffix);
}

// A variable set to a decimal value of 0 or less turns the waits off.
static bool port_vsync_env_off(const char* name) {
    const char* v = port_getenv(name);
    return v != nullptr && v[0] != 0 && strtol(v, nullptr, 10) <= 0;
}

bool port_vsync_setup(bool screen_file, int fd) {
    VsyncGrid& g = port_vsync;
    port_vsync_make_cond();
    g.fd = fd;
    bool wait_off = port_vsync_env_off("PORT_VSYNC_WAIT");
    bool precise_off = port_vsync_env_off("PORT_PRECISE_WAIT");
    if (wait_off || precise_off) {
        port_log("[play] vsync: %s=0, no vsync waits, the retraces at 60 Hz on the monotonic clock\n",
                 precise_off ? "PORT_PRECISE_WAIT" : "PORT_VSYNC_WAIT");
        return false;
    }
    if (screen_file) {
        long sim;
        if (!port_env_number("PORT_VSYNC_SIM", 10, 1000, &sim, "a period of 1000 microseconds or more")) return false;
        g.simulated_period = (u64)sim * 1000u;
        g.period = (double)g.simulated_period;
        g.period_int = (u32)g.simulated_period;
        g.in_use = true;
        port_vsync_follow_line(" (PORT_VSYNC_SIM: a sleep stands in for it)");
        return true;
    }
    u64 start = port_now_ns();
    if (port_devices->fb_wait_vsync(fd) != 0) {
        port_log("[play] vsync: no FBIO_WAITFORVSYNC on the screen (%s): the old wait\n", strerror(errno));
        return false;
    }
    port_log("[play] vsync: the first wait took %.1f ms\n", (double)(port_now_ns() - start) / 1e6);
    g.in_use = true;
    port_vsync_follow_line("");
    return true;
}

// ---- Notes ----

void port_vsync_note(uint64_t t) {
    VsyncGrid& g = port_vsync;
    g.noted++;
    if (g.previous == 0) {
        g.grid = (double)t;
    } else {
        double d = (double)t - g.grid;
        s64 k = (s64)(d / g.period + 0.5);
        double dev = d - (double)k * g.period;
        if (k >= 1 && k <= PORT_VSYNC_MAX_PERIODS && dev > -PORT_VSYNC_STEP_NS && dev < PORT_VSYNC_STEP_NS) {
            // The grid follows an eighth of the error, the period a 128th of
            // it per period: one late note moves neither far.
            g.grid += (double)k * g.period + dev / 8;
            double period = g.period + (dev / (double)k) / 128;
            if (period < PORT_VSYNC_PERIOD_MIN) period = PORT_VSYNC_PERIOD_MIN;
            if (period > PORT_VSYNC_PERIOD_MAX) period = PORT_VSYNC_PERIOD_MAX;
            g.period = period;
            __atomic_store_n(&g.period_int, (u32)period, __ATOMIC_RELAXED);
            if (k > 1) g.after_gaps++;
            bool counted = g.in_step >= 1000;
            if (g.in_step < 1000) {
                g.in_step++;
                counted = g.in_step > 8;
            }
            if (counted) {
                g.measured++;
                g.deviation_sum += fabs(dev);
                if (fabs(dev) > g.deviation_max) g.deviation_max = fabs(dev);
            }
            g.too_soon = 0;
            g.misses = 0;
        } else {
            g.off_grid++;
            if (k >= 1) g.grid += (double)k * g.period;
            if (++g.misses > 3) {
                g.misses = 0;
                g.in_step = 0;
                g.grid = (double)t;
            }
            if (t - g.previous <= PORT_VSYNC_TOO_SOON_NS && ++g.too_soon > 15 && port_vsync_in_use_now()) {
                port_vsync_turn_off();
                port_log("[play] vsync: FBIO_WAITFORVSYNC does not wait for the vsync here: the old wait from now on\n");
            }
        }
    }
    g.previous = t;
    port_vsync_publish(g.in_step > 2 && port_vsync_in_use_now() ? (u64)g.grid : 0);
    pthread_mutex_lock(&port_vsync_mutex);
    if (g.waiting) pthread_cond_broadcast(&port_vsync_cond);
    pthread_mutex_unlock(&port_vsync_mutex);
    gfx_render_wake();
}

// ---- The present thread's side ----

bool port_vsync_requested() { return port_vsync.requested; }

bool port_vsync_close(u64 now, u64 margin) {
    const VsyncGrid& g = port_vsync;
    if (g.in_step <= 2 || (double)now < g.grid) return false;
    double periods = floor(((double)now - g.grid) / g.period) + 1;
    double next = g.grid + periods * g.period;
    return next - (double)now < (double)margin;
}

// The simulated panel's vsyncs fall on the multiples of its period; the
// sleep ends at the next one and gives that vsync's time, as a driver that
// stamps its vsyncs would: how late the thread wakes is not the panel's.
static bool port_vsync_sleep_simulated(u64 period, u64* vsync) {
    u64 now = port_now_ns();
    u64 at = (now / period + 1) * period;
    struct timespec ts;
    ts.tv_sec = (time_t)(at / 1000000000u);
    ts.tv_nsec = (long)(at % 1000000000u);
    int r;
    // An absolute wake time: an interrupted sleep is made again unchanged.
    do r = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
    while (r == EINTR);
    errno = r;
    *vsync = at;
    return r == 0;
}

void port_vsync_present_wait() {
    VsyncGrid& g = port_vsync;
    g.requested = false;
    pthread_mutex_unlock(&port_present_mutex);
    u64 simulated = 0;
    bool ok = g.simulated_period != 0 ? port_vsync_sleep_simulated(g.simulated_period, &simulated)
                                      : port_devices->fb_wait_vsync(g.fd) == 0;
    int err = errno;
    u64 t = simulated != 0 ? simulated : port_now_ns();
    g.waits++;
    if (ok) {
        g.failures = 0;
        port_vsync_note(t);
    } else if (err != EINTR && ++g.failures >= 3 && port_vsync_in_use_now()) {
        port_vsync_turn_off();
        port_vsync_publish(0);
        port_log("[play] vsync: FBIO_WAITFORVSYNC failed (%s): the old wait from now on\n", strerror(err));
    }
    pthread_mutex_lock(&port_present_mutex);
}

void port_vsync_pan_noted(u64 t) {
    port_vsync_note(t);
    pthread_mutex_lock(&port_present_mutex);
    port_vsync.requested = false;
    pthread_mutex_unlock(&port_present_mutex);
}

// ---- The game's side ----

int port_vsync_next_after(uint64_t now, uint64_t deadline, uint64_t* out) {
    if (!port_vsync_in_use_now()) return 0;
    u64 last = port_vsync_last();
    if (last == 0 || now < last || now - last > 1000000000u) return -1;
    u64 p = port_vsync_period();
    u64 v = last + (now - last) / p * p;
    if (v + 1000000u >= deadline) return 0;
    u64 w = v + (deadline - 1000000u - v + p - 1) / p * p;
    if (w > deadline + 1500000u) return 0;
    *out = w + 3000000u;
    return 1;
}

void port_present_wake() {
    pthread_mutex_lock(&port_present_mutex);
    if (!port_vsync.requested) {
        port_vsync.requested = true;
        pthread_cond_signal(&port_present_cond);
    }
    pthread_mutex_unlock(&port_present_mutex);
}

void port_present_wake_if_on() {
    if (port_vsync_in_use_now()) port_present_wake();
}

// The sleep stops 12 ms short of the deadline and the rest is yielded away:
// a sleep can overshoot by a scheduler tick, a yield cannot.
static const u64 PORT_VSYNC_SLEEP_MARGIN_NS = 12000000;

void port_vsync_wait(uint64_t deadline) {
    port_vsync_make_cond();
    for (;;) {
        u64 now = port_now_ns();
        if (now >= deadline || port_quit_signal_seen()) return;
        u64 out = 0;
        pthread_mutex_lock(&port_vsync_mutex);
        int r = port_vsync_next_after(now, deadline, &out);
        if (r != 0 && port_vsync_in_use_now()) port_present_wake();
        if (r == 1) {
            port_vsync.waiting = true;
            struct timespec ts;
            ts.tv_sec = (time_t)(out / 1000000000u);
            ts.tv_nsec = (long)(out % 1000000000u);
            pthread_cond_timedwait(&port_vsync_cond, &port_vsync_mutex, &ts);
            port_vsync.waiting = false;
            pthread_mutex_unlock(&port_vsync_mutex);
            continue;
        }
        pthread_mutex_unlock(&port_vsync_mutex);
        u64 left = deadline - now;
        if (left > PORT_VSYNC_SLEEP_MARGIN_NS)
            port_sleep_until_ns(now + (left - PORT_VSYNC_SLEEP_MARGIN_NS));
        else
            sched_yield();
    }
}

// ---- Summary ----

void port_vsync_summary() {
    const VsyncGrid& g = port_vsync;
    if (g.noted == 0) return;
    port_log("[play] vsync: %llu noted, period %.4f ms (%.4f Hz); noted %.0f us from the grid (mean), %.0f at most; %llu "
             "off it (noted late), %llu after one or more not noted; %llu of them from a vsync wait, the rest from "
             "pans%s\n",
             (unsigned long long)g.noted, g.period / 1e6, 1e9 / g.period,
             g.measured ? g.deviation_sum / 1000 / (double)g.measured : 0.0, g.deviation_max / 1000,
             (unsigned long long)g.off_grid, (unsigned long long)g.after_gaps, (unsigned long long)g.waits,
             port_vsync_in_use_now() ? "" : "; given up during the run");
}

void port_vsync_forget() {
    port_vsync_make_cond();
    port_vsync = PORT_VSYNC_FRESH;
}
