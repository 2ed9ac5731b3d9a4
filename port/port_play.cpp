// Play mode: the virtual clock follows real time through one moving origin,
// virtual count = (monotonic ns - origin) x 3 / 64. Whatever must not count
// as game time (the port's menu, the screen off, a system sleep, a lag too
// large to catch up) moves the origin forward instead of the clock, and the
// retrace grid is phase-locked to the panel's vsync by small moves of the
// same origin. Drawn frames are presented at the game's buffer swaps, and
// every 300 retraces a line sums up the period.
#include "audio/audio_output.h"
#include "gfx/gfx_task.h"
#include "platform/platform.h"
#include "port_devices.h"
#include "port_task.h"

PortPlayTime port_play_time;
PortPacing port_pacing;

// One retrace (PORT_RETRACE_COUNTS) lasts 16,666,666 ns: the counts run at
// 46.875 MHz, so ns = counts x 64 / 3.
static const s64 PORT_RETRACE_NS = 16666666;
// The retrace is pulled towards 0.3 ms before each vsync, a quarter of the
// error at a time, never faster than 0.2 ms a vsync: the panel's vsync lands
// just after the game's frame is due, and the grid moves too slowly for the
// game to notice.
static const s64 PORT_VSYNC_LEAD_NS = 300000;
static const s64 PORT_VSYNC_STEP_MAX_NS = 200000;
static const s64 PORT_VSYNC_IN_STEP_NS = 699999;
// A lag beyond 1/3 s is not caught up: the clock moves by 1/3 s and the
// rest is slipped.
static const u64 PORT_LAG_MAX_COUNTS = 15625000;
static const s64 PORT_STATISTICS_RETRACES = 300;

void port_play_init() {
    if (port_env_int("PORT_PLAY", 0) <= 0) return;
    port_play_time.real_time = true;
    port_screen_init();
    u64 now = port_now_ns();
    port_play_time.origin = now - port_os_clock_now() * 64 / 3;
    port_play_time.period_start = now;
    port_log("[play] real time on: retraces at 60 Hz on the monotonic clock, every graphics task drawn\n");
}

static void port_play_take_out(u64 ns) {
    if (!port_play_time.real_time) return;
    port_play_time.origin += ns;
    port_play_time.period_start += ns;
}

void port_play_menu(long frame) {
    u64 start = port_now_ns();
    audio_set_paused(1);
    bool exit_game = port_menu_run(frame);
    if (!exit_game) audio_set_paused(0);
    u64 spent = port_now_ns() - start;
    port_play_take_out(spent);
    port_log("[play] menu open %.1f s at frame %ld%s\n", (double)spent / 1e9, frame,
             port_play_time.real_time ? ", taken out of the game's clock" : "");
}

// Key presses are drained, not kept: a press made with the screen off must
// not reach the game when it comes back.
void port_play_screen_off(long frame) {
    if (!port_play_time.real_time || !port_screen_is_off()) return;
    port_log("[play] screen off: paused at frame %ld\n", frame);
    u64 start = port_now_ns();
    audio_set_paused(1);
    port_keys_reset(1);
    bool quit = false;
    while (port_screen_is_off()) {
        quit = port_quit_signal_seen() || port_keys_quit_requested();
        if (quit) break;
        port_sleep_ms(100);
        while (port_keys_next_press(frame) != 0) {
        }
    }
    port_keys_reset(0);
    u64 spent = port_now_ns() - start;
    if (quit) {
        port_log("[play] screen off %.1f s, then a quit signal: the game ends\n", (double)spent / 1e9);
    } else {
        audio_set_paused(0);
        port_log("[play] screen on after %.1f s: resumed, taken out of the game's clock\n", (double)spent / 1e9);
    }
    port_play_take_out(spent);
}

// ---------------------------------------------------------------------------
// The real-time clock

static u64 port_counts_to_ns(u64 counts) { return counts * 64 / 3; }

// A vsync the platform saw: the origin moves so the retraces fall just
// before the vsyncs.
static void port_play_lock_vsync(u64 vsync, u32 period) {
    PortPlayTime& t = port_play_time;
    PortPacing& p = port_pacing;
    s64 n = 1;
    if (p.vsync_seen != 0 && vsync > p.vsync_seen && period != 0) {
        n = (s64)((vsync - p.vsync_seen + period / 2) / period);
        if (n < 1 || n > 8) n = 1;
    }
    p.vsync_seen = vsync;
    if (vsync <= t.origin) return;
    s64 h = (s64)((vsync - t.origin) * 3 / 64 % PORT_RETRACE_COUNTS);
    // The vsync's offset from the nearest retrace's due time (negative before it).
    s64 e = h < (s64)PORT_RETRACE_COUNTS / 2 + 1 ? h * 64 / 3 : h * 64 / 3 - PORT_RETRACE_NS;
    s64 correction = (e - PORT_VSYNC_LEAD_NS) / 4 + n * ((s64)period - PORT_RETRACE_NS);
    s64 limit = n * PORT_VSYNC_STEP_MAX_NS;
    if (correction > limit) correction = limit;
    if (correction < -limit) correction = -limit;
    t.origin += (u64)correction;
    p.phase += correction;
    if (p.phase > PORT_RETRACE_NS - 1) {
        t.origin -= (u64)PORT_RETRACE_NS;
        p.phase -= PORT_RETRACE_NS;
        p.catch_ups++;
        p.caught_up = true;
    } else if (p.phase < -(PORT_RETRACE_NS - 1)) {
        t.origin += (u64)PORT_RETRACE_NS;
        p.phase += PORT_RETRACE_NS;
        p.catch_ups--;
    }
    p.correction_total += correction;
    p.vsyncs_used++;
    u64 error = (u64)(e > PORT_VSYNC_LEAD_NS ? e - PORT_VSYNC_LEAD_NS : PORT_VSYNC_LEAD_NS - e);
    if (error <= (u64)PORT_VSYNC_IN_STEP_NS) {
        p.vsyncs_in_step++;
        p.step_error_sum += error;
        if (error > p.step_error_max) p.step_error_max = error;
    }
}

void port_play_advance(u64 now, u64 vsync, u32 period, u32 wake_count) {
    PortPlayTime& t = port_play_time;
    PortPacing& p = port_pacing;
    if (vsync != 0 && vsync != p.vsync_seen) port_play_lock_vsync(vsync, period);
    if (now < t.origin) return;
    u64 target = (now - t.origin) * 3 / 64;
    u64 clock = port_os_clock_now();
    if (wake_count != p.wake_count) {
        // The system slept or the program was stopped: the game goes on from
        // where it stopped, not with a burst of the frames it missed.
        p.wake_count = wake_count;
        if (target > clock) {
            u64 ns = port_counts_to_ns(target - clock);
            t.origin += ns;
            p.lag_total += ns;
            port_log("[play] after the wake: %.0f ms of lag dropped, the game goes on from where it stopped\n",
                     (double)ns / 1e6);
        }
        return;
    }
    if (target > clock + PORT_LAG_MAX_COUNTS) {
        u64 slipped = port_counts_to_ns(target - PORT_LAG_MAX_COUNTS - clock);
        port_os_clock_set(clock + PORT_LAG_MAX_COUNTS);
        t.origin += slipped;
        p.lag_total += slipped;
    } else if (target > clock) {
        port_os_clock_set(target);
    }
}

u64 port_play_clock() {
    if (port_quit_signal_seen()) port_request_quit();
    port_play_advance(port_now_ns(), port_vsync_last(), port_vsync_period(), port_wake_count());
    return port_os_clock_now();
}

int port_play_wait_due(u64 due) {
    u64 target = port_play_time.origin + port_counts_to_ns(due);
    u64 start = port_now_ns();
    int early = 0;
    if (port_render_mode() > 0)
        early = gfx_wait_frame_deadline(target);
    else
        port_vsync_wait(target);
    port_pacing.idle_ns += port_now_ns() - start;
    return early;
}

// ---------------------------------------------------------------------------
// Drawn frames and their presentation

int port_play_note_task_drawn(OSTask* task, s32 frame, u32 micros) {
    PortPacing& p = port_pacing;
    p.drawn_frame_buffer = port_task_framebuffer(task);
    p.drawn_frame = frame;
    p.drawn_us = micros;
    u64 ns = (u64)micros * 1000u;
    p.draw_ns += ns;
    if (ns > p.draw_max_ns) p.draw_max_ns = ns;
    return 0;
}

void port_play_present_frame(u32 frame_buffer) {
    PortPacing& p = port_pacing;
    // The cached and uncached views name the same buffer.
    bool drawn = p.drawn_frame != 0 && ((frame_buffer ^ p.drawn_frame_buffer) & 0x1FFFFFFFu) == 0;
    if (!drawn || p.drawn_frame == p.presented_frame) {
        p.swaps_without_picture++;
        return;
    }
    u64 start = port_now_ns();
    gfx_present_frame(p.drawn_frame);
    p.presented_frame = p.drawn_frame;
    s64 retraces = port_os.retraces;
    port_present_note_lateness((long)(retraces - p.retraces_at_present), p.drawn_us);
    p.retraces_at_present = retraces;
    p.present_ns += port_now_ns() - start;
}

// ---------------------------------------------------------------------------
// Statistics

static void port_play_period_line(u64 now, s64 retraces) {
    PortPlayTime& t = port_play_time;
    PortPacing& p = port_pacing;
    long frame = (long)port_gfx_task_count();
    long frames = frame - p.frame_at_period;
    double f = frames < 1 ? 1.0 : (double)frames;
    u64 length = now - t.period_start;
    bool inline_drawing = port_render_mode() <= 0;
    double logic_ns =
        (double)length - (inline_drawing ? (double)p.draw_ns : 0.0) - (double)p.idle_ns - (double)p.present_ns;
    u32 shown = 0, replaced = 0;
    double blit_ms = 0, flip_ms = 0;
    port_present_statistics(&shown, &replaced, &blit_ms, &flip_ms);
    long rss = 0, peak = 0;
    port_memory_usage(&rss, &peak);
    port_log("[play] %.0f s, frame %ld: %ld frames %.1f fps, %ld VIs (%ld late); ms a frame: logic %.1f, renderer %.1f "
             "(max %.1f), present %.2f + blit %.2f, idle %.1f; flip wait %.1f ms; %u shown, %u replaced, %ld swaps not "
             "drawn; slipped %.0f ms; VmRSS %u kB, VmHWM %u kB\n",
             (double)port_os_clock_now() / 46875000.0, frame, frames,
             length != 0 ? (double)frames * 1e9 / (double)length : 0.0, (long)(retraces - p.retraces_at_period), p.late,
             logic_ns / 1e6 / f, (double)p.draw_ns / 1e6 / f, (double)p.draw_max_ns / 1e6,
             (double)p.present_ns / 1e6 / f, blit_ms, (double)p.idle_ns / 1e6 / f, flip_ms, shown, replaced,
             p.swaps_without_picture, (double)(p.lag_total - p.lag_at_period) / 1e6, (unsigned)rss, (unsigned)peak);
    t.period_start = now;
    p.draw_ns = p.draw_max_ns = p.idle_ns = p.present_ns = 0;
    p.late = 0;
    p.swaps_without_picture = 0;
    p.frame_at_period = frame;
    p.retraces_at_period = retraces;
    p.lag_at_period = p.lag_total;
}

void port_play_statistics() {
    PortPlayTime& t = port_play_time;
    PortPacing& p = port_pacing;
    u64 now = port_now_ns();
    s64 retraces = port_os.retraces;
    if (now > t.origin && (s64)((now - t.origin) * 3 / 64) > retraces * (s64)PORT_RETRACE_COUNTS + (s64)PORT_RETRACE_COUNTS) {
        if (p.caught_up)
            p.caught_up = false;
        else
            p.late++;
    }
    if (retraces % PORT_STATISTICS_RETRACES == 0) port_play_period_line(now, retraces);
}

void port_play_report() {
    const PortPacing& p = port_pacing;
    if (p.vsyncs_used != 0)
        port_log("[play] the retraces followed the vsync: %ld vsyncs used, %ld of them in step (%.1f%%; there the "
                 "retrace's due time was %.0f us from its place, mean, %.0f at most); the clock moved %.1f ms in all "
                 "against the monotonic one\n",
                 (long)p.vsyncs_used, (long)p.vsyncs_in_step, (double)p.vsyncs_in_step * 100.0 / (double)p.vsyncs_used,
                 p.vsyncs_in_step != 0 ? (double)p.step_error_sum / 1000.0 / (double)p.vsyncs_in_step : 0.0,
                 (double)p.step_error_max / 1000.0, (double)p.correction_total / 1e6);
    if (p.catch_ups != 0)
        port_log("[play] the retraces stayed at 60 a second: %ld caught up, two at one vsync (less than 0: vsyncs "
                 "without a retrace)\n",
                 (long)p.catch_ups);
    port_screen_finish_if_on(0);
}

void port_play_forget() {
    port_play_time = {};
    port_pacing = {};
}
