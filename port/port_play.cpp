// Play mode's start and the pauses of the controller read: the port's menu
// and the wait while the screen is off. Both pauses take the time they last
// out of the game's clock, so the game goes on from where it stopped.
#include "audio/audio_output.h"
#include "platform/platform.h"
#include "port_devices.h"

PortPlayTime port_play_time;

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
