// The handheld platform as the port runtime sees it: clocks, sleeps, the log
// file, the processor clock, the screen with its vsync, the keys and the
// controller, and the hooks of the fatal and exit paths.
#pragma once

#include <cstdint>

// Monotonic time, sleeps, the log file and memory usage.
uint64_t port_now_ns();
void port_sleep_ms(unsigned ms);
void port_sleep_until_ns(uint64_t deadline);
void port_log_open();
int32_t port_memory_usage(long* rss_kb, long* peak_kb);

// Processor clock control (acts only on a Miyoo Mini or Mini Plus).
int32_t port_clock_set(int32_t mhz, const char* label);
void port_clock_auto_init(int32_t min_mhz, int32_t max_mhz);
void port_clock_auto_step(int32_t frames, int32_t late, int32_t longest_us, int32_t paused);
void port_clock_after_wake(int32_t wake_bits, int32_t screen_off);
void port_clock_restore_at_exit();
void port_clock_restore_crash();
int port_clock_restore_saved();
void port_cpu_pin_thread(int core);
// The time the processor clock's statistics are kept in: monotonic time,
// which tests replace with a clock of their own.
extern uint64_t (*port_clock_now)();

// Where the clock code finds the device. The defaults are the handheld's own
// files; tests point them at a folder and a plain file of their own.
struct PortClockPaths {
    const char* cpufreq_dir;   // ".../cpu0/cpufreq"
    const char* cpu1_online;   // ".../cpu1/online"
    const char* device_model;  // "/tmp/deviceModel"
    const char* mem_device;    // "/dev/mem"
    long mem_offset;           // offset of the PLL page in mem_device
    const char* state_file;    // "/tmp/tamsel-clock.saved"
    const char* mhz_file;      // "/tmp/tamsel-clock.mhz"
};
void port_clock_use_paths(const PortClockPaths* paths);

// The screen (play mode): the framebuffer, or a PORT_FB file in its place,
// shown turned by 180 degrees and scaled to 640x480 by the present thread.
void port_screen_init();
// Hands a finished picture (0xAARRGGBB words) to the screen; frame -1 for
// the port's own screens. Producers never wait.
void port_present_picture(const uint32_t* pixels, int32_t width, int32_t height, int32_t frame);
int32_t port_present_copy_last(uint32_t* dst, int32_t capacity, int32_t* width, int32_t* height);
void port_present_statistics(uint32_t* presents, uint32_t* replaced, double* copy_ms, double* pan_ms);
bool port_screen_in_use();
void port_screenshot(int32_t page, long frame);
// End paths: the orderly finish, the restore, and the emergency restore of
// the signal and fatal paths (no locks). The *_if_on forms do nothing while
// the screen is not in use, or already finished (the orderly one) or put
// back (the emergency one).
void port_screen_restore();
void port_screen_finish();
void port_screen_atexit();
int port_screen_finish_if_on(int status);
void port_screen_restore_emergency();
void port_screen_restore_if_on();

// Vsync tracking: a phase-locked grid of the panel's vsync, fed by the
// present thread. Times in nanoseconds of the monotonic clock.
void port_vsync_note(uint64_t t);
uint64_t port_vsync_last();
uint32_t port_vsync_period();
// -1 no trusted grid, 0 nothing to wait for, 1 wait until *out (a vsync of
// the grid before the deadline). Called under the vsync lock.
int port_vsync_next_after(uint64_t now, uint64_t deadline, uint64_t* out);
void port_vsync_lock();
void port_vsync_unlock();
void port_vsync_wait(uint64_t deadline);
void port_present_wake();
void port_present_wake_if_on();

// The handheld's keys (evdev, or a PORT_EVDEV event file).
// The held buttons' mask, -1 when there are no keys; *quit once a quit is asked for.
int32_t port_keys_read(long frame, bool* quit);
bool port_keys_take_menu_request();
void port_keys_reset(int menu_open);
uint16_t port_keys_next_press(long frame);
void port_keys_exit_game();
bool port_keys_quit_requested();
void port_keys_poll_devices();
void port_keys_replay_until(long frame);
void port_keys_menu_hold(uint64_t t_us);
void port_keys_install_quit_handler(int sig);
void port_keys_quit_signal(int sig);

// The watch thread, quit signals, the menu and the volume meter.
void* port_watch_thread(void* arg);
void port_screen_quit_signal(int sig);
bool port_quit_signal_seen();
uint32_t port_wake_count();
bool port_screen_is_off();
void port_present_note_lateness(long retraces, uint32_t draw_us);
bool port_menu_run(long frame);
void port_volume_key(int code, bool menu_held);
void port_volume_update(uint8_t* page, uint32_t line_length, bool game_frame);

// The full-screen message about a missing or wrong ROM: shown until a button,
// a quit signal or the time-out; returns at once when there is no screen.
void port_rom_message_show(const char* text, int timeout_seconds);

// Controller 1's state at each controller read: the PORT_INPUT script fills it
// for the frame (else it is left alone); then, in play mode, the keys with the
// menu and screen-off pauses, and the PORT_RECORD file. The record call
// returns true once the player asked to quit.
void port_input_replay(long frame, uint16_t* buttons, int8_t* x, int8_t* y);
bool port_input_record(long frame, long retraces, uint16_t* buttons, int8_t* x, int8_t* y);
// The keys' mask as the N64 controller's buttons and stick.
void port_input_map_keys(uint16_t mask, uint16_t* buttons, int8_t* x, int8_t* y);
void port_keys_record_write(const char* text, bool flush);
void port_keys_close_record();

// Back to the state of a fresh start (tests).
void port_keys_forget();
void port_input_forget();
void port_screen_forget();
