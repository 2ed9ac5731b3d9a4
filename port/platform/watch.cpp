// The watch thread and the screen module's quit signals. Four times a second
// the watch thread compares the monotonic and boot-time clocks to notice that
// the system slept or the program was stopped, reads the backlight to notice
// that the screen is off, feeds the automatic processor clock with the
// presents counted since its last tick, and, once a quit signal came, runs a
// watchdog that ends the process when no clean exit followed within 3 s.
//
// Shared words: the quit signal (written by the signal handler), the wake
// count and screen off (written by the watch thread, read by the game's host
// thread) and the frame counters (added to by the game's host thread, taken
// by the watch thread); all of them are atomics. The end paths write straight
// to file descriptor 2 and take no locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "platform/watch.h"
#include "port.h"

static const u64 PORT_WATCH_TICK_NS = 250000000;
// Beyond this a tick's lateness or the boot-time clock's lead is a wake, not
// a busy machine.
static const s64 PORT_WATCH_WAKE_NS = 1000000000;
static const u64 PORT_WATCH_REPORT_NS = 1000000000;
static const s64 PORT_WATCH_DOG_NS = 3000000000;

static const char* const port_backlight_paths[2] = {
    "/sys/devices/soc0/soc/1f003400.pwm/pwm/pwmchip0/pwm0/duty_cycle",
    "/sys/devices/soc0/soc/1f003400.pwm/pwm/pwmchip0/pwm0/enable",
};

struct PortWatchShared {
    s32 quit_signal;
    u32 wake_count;
    bool screen_off;
    u32 frames, late_frames;
    u32 longest_us;
};

static PortWatchShared port_watch;
static bool port_watch_held;  // atomic

void port_watch_hold(bool held) { __atomic_store_n(&port_watch_held, held, __ATOMIC_RELEASE); }

// ---- What other threads read and add ----

bool port_quit_signal_seen() { return __atomic_load_n(&port_watch.quit_signal, __ATOMIC_ACQUIRE) != 0; }
uint32_t port_wake_count() { return __atomic_load_n(&port_watch.wake_count, __ATOMIC_ACQUIRE); }
bool port_screen_is_off() { return __atomic_load_n(&port_watch.screen_off, __ATOMIC_ACQUIRE); }

// A present more than 6 retraces after the previous one follows a pause,
// not a slow frame: it is not counted.
void port_present_note_lateness(long retraces, uint32_t draw_us) {
    if (retraces < 1 || retraces > 6) return;
    __atomic_add_fetch(&port_watch.frames, 1, __ATOMIC_RELAXED);
    if (retraces > 2) __atomic_add_fetch(&port_watch.late_frames, 1, __ATOMIC_RELAXED);
    if (draw_us > __atomic_load_n(&port_watch.longest_us, __ATOMIC_RELAXED))
        __atomic_store_n(&port_watch.longest_us, draw_us, __ATOMIC_RELAXED);
}

void port_watch_take_frames(u32* frames, u32* late, u32* longest_us) {
    *frames = __atomic_exchange_n(&port_watch.frames, 0, __ATOMIC_ACQ_REL);
    *late = __atomic_exchange_n(&port_watch.late_frames, 0, __ATOMIC_ACQ_REL);
    *longest_us = __atomic_exchange_n(&port_watch.longest_us, 0, __ATOMIC_ACQ_REL);
}

void port_watch_forget() { memset(&port_watch, 0, sizeof port_watch); }

// ---- The end paths (signal handler and watchdog) ----

static void port_watch_write(const char* text) {
    ssize_t n = write(2, text, strlen(text));
    (void)n;
}

// Screen and clock put back without locks, then the process ends at once.
[[noreturn]] static void port_watch_end_now(int status) {
    port_screen_restore_if_on();
    port_clock_restore_crash();
    _exit(status);
}

// The first quit signal is only remembered: the port runtime notices it and
// ends the run in order. A second one while that is under way ends the
// process at once.
void port_screen_quit_signal(int sig) {
    s32 none = 0;
    if (__atomic_compare_exchange_n(&port_watch.quit_signal, &none, (s32)sig, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return;
    port_watch_end_now(128 + sig);
}

// ---- The watch thread ----

// "0" alone, or "0" followed by something that is not a digit ("0\n"):
// "05" is a duty cycle of 5, not off.
static bool port_watch_reads_off(const char* path) {
    // O_NONBLOCK: a FIFO put at the path later never holds the thread.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[16];
    ssize_t n = read(fd, buf, 15);
    close(fd);
    if (n < 1 || buf[0] != '0') return false;
    return n == 1 || buf[1] < '0' || buf[1] > '9';
}

// Off from the second off reading in a row, and never before the screen was
// once seen on (a backlight that reads off from the start is not believed).
static void port_watch_backlight(PortWatchLocals* w) {
    bool off = false;
    for (s32 i = 0; i < w->path_count && !off; i++) off = port_watch_reads_off(w->paths[i]);
    if (off) {
        if (w->seen_on) {
            w->off_readings++;
            if (w->off_readings >= 2) __atomic_store_n(&port_watch.screen_off, true, __ATOMIC_RELEASE);
        }
        return;
    }
    __atomic_store_n(&port_watch.screen_off, false, __ATOMIC_RELEASE);
    w->seen_on = true;
    w->off_readings = 0;
}

void port_watch_begin(PortWatchLocals* w, u64 mono, u64 boot) {
    memset(w, 0, sizeof *w);
    w->mono = mono;
    w->boot = boot;
    w->watchdog = -1;
    const char* state = port_getenv("PORT_SCREEN_STATE");
    struct stat st;
    // The stand-in is a file that a test or script rewrites; anything else
    // (a FIFO would hold the thread, a device read without end) is refused.
    if (state != nullptr && state[0] != 0 && stat(state, &st) == 0 && !S_ISREG(st.st_mode)) {
        port_log("[play] PORT_SCREEN_STATE %s is not a regular file: ignored\n", state);
        state = nullptr;
    }
    if (state != nullptr && state[0] != 0 && strlen(state) < PORT_WATCH_PATH_MAX) {
        snprintf(w->paths[0], PORT_WATCH_PATH_MAX, "%s", state);
        w->path_count = 1;
        port_log("[play] screen state from %s (a stand-in for the backlight)\n", state);
        return;
    }
    for (int i = 0; i < 2; i++) snprintf(w->paths[i], PORT_WATCH_PATH_MAX, "%s", port_backlight_paths[i]);
    w->path_count = 2;
}

// Once the quit signal came: 3 s for a clean exit, counted again after a
// sleep or a stop (that time was not the program's to use).
static void port_watch_dog(PortWatchLocals* w, s32 wake, s64 elapsed, s64 late, s64 slept) {
    if (!port_quit_signal_seen()) return;
    if (w->watchdog < 0) {
        w->watchdog = PORT_WATCH_DOG_NS;
        return;
    }
    if (wake) {
        s64 behind = late > slept ? late : slept;
        port_log("[play] watchdog: a sleep or stop (%lld ms late), not a stall: counting 3 s again\n",
                 (long long)(behind / 1000000));
        w->watchdog = PORT_WATCH_DOG_NS;
        return;
    }
    w->watchdog -= elapsed;
    if (w->watchdog > 0) return;
    port_watch_write("[play] watchdog: no clean exit 3 s after the quit signal\n");
    port_watch_end_now(2);
}

void port_watch_tick(PortWatchLocals* w, u64 mono, u64 boot) {
    s64 elapsed = (s64)(mono - w->mono);
    s64 late = elapsed - (s64)PORT_WATCH_TICK_NS;
    s64 slept = (s64)(boot - w->boot) - elapsed;
    w->mono = mono;
    w->boot = boot;

    s32 wake = 0;
    if (slept > PORT_WATCH_WAKE_NS || late > PORT_WATCH_WAKE_NS) {
        __atomic_add_fetch(&port_watch.wake_count, 1, __ATOMIC_RELEASE);
        if (slept > PORT_WATCH_WAKE_NS) {
            wake = PORT_WATCH_SLEPT;
            port_log("[play] wake: the system slept %.1f s (CLOCK_BOOTTIME ahead of CLOCK_MONOTONIC)\n",
                     (double)slept / 1e9);
        } else {
            wake = PORT_WATCH_STOPPED;
            port_log("[play] wake: the program was stopped %.1f s (the watch's tick came that late)\n",
                     (double)late / 1e9);
        }
    }

    bool was_off = port_screen_is_off();
    port_watch_backlight(w);
    bool off = port_screen_is_off();

    u32 frames, late_frames, longest;
    port_watch_take_frames(&frames, &late_frames, &longest);
    w->wake_bits |= wake;

    port_clock_auto_step((s32)frames, (s32)late_frames, (s32)longest, wake != 0 || off);

    if (wake != 0 || mono >= w->next_report || (was_off && !off)) {
        port_clock_after_wake(w->wake_bits, off);
        w->next_report = mono + PORT_WATCH_REPORT_NS;
        if (!off) w->wake_bits = 0;
    }

    port_watch_dog(w, wake, elapsed, late, slept);
}

static u64 port_watch_clock(clockid_t id) {
    struct timespec ts;
    clock_gettime(id, &ts);
    return (u64)ts.tv_sec * 1000000000ull + (u64)ts.tv_nsec;
}

void* port_watch_thread(void* arg) {
    (void)arg;
    PortWatchLocals w;
    port_watch_begin(&w, port_watch_clock(CLOCK_MONOTONIC), port_watch_clock(CLOCK_BOOTTIME));
    port_fpu_check_flush_to_zero("watch");
    pthread_setname_np(pthread_self(), "tamsel-watch");
    for (;;) {
        port_sleep_ms(250);
        u64 mono = port_watch_clock(CLOCK_MONOTONIC), boot = port_watch_clock(CLOCK_BOOTTIME);
        if (!__atomic_load_n(&port_watch_held, __ATOMIC_ACQUIRE)) {
            port_watch_tick(&w, mono, boot);
        } else {
            // Held: no tick, and the next one counts from here.
            w.mono = mono;
            w.boot = boot;
        }
    }
    return nullptr;
}
