// Frame deadlines and presentation in play mode. The emulation thread waits
// in real time for the moment the virtual clock is due; meanwhile the render
// thread may finish the frame to be shown and the panel's vsync comes. The
// wait ends as soon as a new picture is ready, without burning a core or
// oversleeping: it sleeps on the render state's done condition until the
// render thread, a vsync or a guard time wakes it, sleeps on the kernel's
// timer while the deadline is far, and yields the processor for the last
// milliseconds.
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "gfx/gfx_log.h"
#include "gfx/gfx_render.h"
#include "gfx/gfx_task.h"
#include "gfx/soft/soft_backend.h"
#include "platform/platform.h"
#include "port_os.h"

// A wake later than the deadline by more than these is counted apart.
static const u64 GFX_LATE_2MS = 2000000, GFX_LATE_8MS = 8000000;
// The render thread's signal is waited for until the deadline and this much
// more: its pollers wake the game at the deadline itself.
static const u64 GFX_SIGNAL_GUARD_NS = 3000000;
// The kernel's tick can overshoot a sleep by a tick or more; the last 12 ms
// before a deadline are yielded away instead.
static const u64 GFX_TICK_MARGIN_NS = 12000000;

// Off when either setting is a number of 0 or less (a text that reads as no
// number counts as 0).
static bool gfx_wait_setting_off(const char* name) {
    const char* v = port_getenv(name);
    return v != nullptr && strtol(v, nullptr, 10) <= 0;
}

static bool gfx_precise_wait_on() {
    static int on = -1;
    if (on < 0) on = !(gfx_wait_setting_off("PORT_COOP_WAIT") || gfx_wait_setting_off("PORT_PRECISE_WAIT"));
    return on != 0;
}

// Mutex held: a finished task not yet reported, or the depth row the game
// waits for in gfx_depth_row_sync is drawn.
static bool gfx_frame_ready() {
    const RenderState& r = gfx_render;
    if (r.done > r.reported && r.early_task == nullptr) return true;
    return r.game_in_sync && gfx_depth_row_drawn();
}

static void gfx_count_late(int kind, u64 late) {
    RenderStats& s = gfx_render.stats;
    s.late[kind]++;
    s.late_sum[kind] += late;
    if (late > s.late_max[kind]) s.late_max[kind] = late;
    if (late > GFX_LATE_2MS) s.late_2ms[kind]++;
    if (late > GFX_LATE_8MS) s.late_8ms[kind]++;
}

// One timed wait of `kind` on the done condition until `until` (mutex held);
// true when a frame is ready after it.
static bool gfx_timed_wait(int kind, u64 until, u64 deadline) {
    RenderState& r = gfx_render;
    if (kind == GFX_KIND_VSYNC) r.vsync_wait = 1;
    if (kind == GFX_KIND_SIGNAL) {
        r.guard_wake = (u32)(deadline >> 10);
        // The pollers read the flag without the mutex: the wake time must be
        // visible before the flag is.
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
        __atomic_store_n(&r.guard_armed, 1u, __ATOMIC_RELEASE);
    }
    struct timespec ts;
    ts.tv_sec = (time_t)(until / 1000000000u);
    ts.tv_nsec = (long)(until % 1000000000u);
    int rc = pthread_cond_timedwait(&r.done_cond, &r.mutex, &ts);
    if (rc == ETIMEDOUT) r.stats.kind_guard[kind]++;
    r.vsync_wait = 0;
    __atomic_store_n(&r.guard_armed, 0u, __ATOMIC_RELEASE);
    r.stats.kind_waits[kind]++;
    return gfx_frame_ready();
}

int gfx_wait_frame_deadline(u64 deadline) {
    RenderState& r = gfx_render;
    bool precise = gfx_precise_wait_on();
    int kind = 0;
    u64 yield_start = 0;
    int result = 0;
    for (;;) {
        u64 now = gfx_now_ns();
        if ((kind == GFX_KIND_VSYNC || kind == GFX_KIND_SIGNAL) && now >= deadline)
            gfx_count_late(kind, now - deadline);
        pthread_mutex_lock(&r.mutex);
        bool ready = gfx_frame_ready();
        if (ready || deadline <= now || port_quit_signal_seen()) {
            pthread_mutex_unlock(&r.mutex);
            result = ready ? 1 : 0;
            break;
        }
        int next = 0;
        u64 until = 0;
        if (r.done == r.posted) {
            u64 guard = 0;
            int v = port_vsync_next_after(now, deadline, &guard);
            if (v != 0) port_present_wake_if_on();
            if (v > 0) {
                next = GFX_KIND_VSYNC;
                until = guard;
            }
        } else if (precise) {
            next = GFX_KIND_SIGNAL;
            until = deadline + GFX_SIGNAL_GUARD_NS;
        }
        if (next == 0 && deadline - now > GFX_TICK_MARGIN_NS) {
            next = GFX_KIND_TICK;
            until = deadline - GFX_TICK_MARGIN_NS;
        }
        if (next == 0) {
            pthread_mutex_unlock(&r.mutex);
            if (yield_start == 0) yield_start = now;
            gfx_spin_nice(1);
            sched_yield();
            kind = 0;
            continue;
        }
        ready = gfx_timed_wait(next, until, deadline);
        pthread_mutex_unlock(&r.mutex);
        if (ready) {
            result = 1;
            break;
        }
        kind = next;
    }
    if (yield_start != 0) {
        r.stats.yields++;
        r.stats.yield_ns += gfx_now_ns() - yield_start;
    }
    gfx_spin_nice(0);
    return result;
}

// ---------------------------------------------------------------------------
// Wakes

void gfx_render_wake() {
    RenderState& r = gfx_render;
    if (!r.on) return;
    pthread_mutex_lock(&r.mutex);
    if (r.vsync_wait) pthread_cond_broadcast(&r.done_cond);
    pthread_mutex_unlock(&r.mutex);
}

void gfx_render_wake_if_due() {
    RenderState& r = gfx_render;
    u32 now = (u32)(gfx_now_ns() >> 10);
    if ((s32)(now - r.guard_wake) < 0) return;
    pthread_mutex_lock(&r.mutex);
    if (r.guard_armed) {
        r.guard_armed = 0;
        pthread_cond_broadcast(&r.done_cond);
    }
    pthread_mutex_unlock(&r.mutex);
}

void gfx_render_poll_wake() {
    // A plain load: a stale read only delays a wake by one poll.
    if (!gfx_render.guard_armed) return;
    static thread_local u32 calls = 0;
    if ((++calls & 3) == 0) gfx_render_wake_if_due();
}

// ---------------------------------------------------------------------------
// Finished frames and presentation

bool gfx_last_frame_info(OSTask** task, s32* number, u32* micros, double* cpu_seconds) {
    RenderState& r = gfx_render;
    pthread_mutex_lock(&r.mutex);
    if (r.done <= r.reported || r.early_task != nullptr) {
        pthread_mutex_unlock(&r.mutex);
        return false;
    }
    *task = r.finished_task;
    *number = r.finished_number;
    *micros = r.last_draw_us;
    *cpu_seconds = r.cpu_total - r.cpu_reported;
    r.cpu_reported = r.cpu_total;
    r.reported = r.done;
    bool first = !r.first_report_done;
    r.first_report_done = 1;
    pthread_mutex_unlock(&r.mutex);
    if (first && r.game_core >= 0) port_cpu_pin_thread(r.game_core);
    return true;
}

void gfx_present_frame(s32 frame) {
    RenderState& r = gfx_render;
    if (r.on) {
        pthread_mutex_lock(&r.mutex);
        gfx_wait_render_idle(GFX_WAIT_PRESENT);
        pthread_mutex_unlock(&r.mutex);
    }
    s32 width = 0, height = 0;
    const u32* pixels = gfx_soft_get_picture(&width, &height);
    if (pixels != nullptr) port_present_picture(pixels, width, height, frame);
}

// ---------------------------------------------------------------------------
// Nice while yielding

void gfx_spin_nice(int on) {
    RenderState& r = gfx_render;
    if (!r.nice_decided) {
        r.nice_decided = 1;
        long v = port_env_int("PORT_SPIN_NICE", 0);
        if (v < 0 || v > 19) {
            port_env_refuse("PORT_SPIN_NICE", port_getenv("PORT_SPIN_NICE"), "a nice value from 1 to 19 (0: none)");
            v = 0;
        }
        bool allowed = false;
        if (v >= 1 && v <= 19 && port_play_mode()) {
            // Back to nice 0 afterwards needs root or a nice limit that allows it.
            struct rlimit limit;
            allowed = geteuid() == 0 || (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur > 19);
        }
        r.nice_value = allowed ? (s32)v : 0;
    }
    if (r.nice_value == 0) return;
    s32 want = on ? r.nice_value : 0;
    if (want == r.nice_state) return;
    if (setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), want) == 0) {
        r.nice_state = want;
        if (on) r.stats.nice_on++;
    } else if (!on) {
        r.nice_value = 0;
    }
}
