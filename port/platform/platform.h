// The handheld platform as the port runtime sees it: clocks, sleeps, the log
// file, the processor clock and the screen hooks of the fatal and exit paths.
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

// Screen hooks of the exit and fatal paths: nothing while the screen is not in use.
int port_screen_finish_if_on(int status);
void port_screen_restore_if_on();

// The full-screen message about a missing or wrong ROM: shown until a button,
// a quit signal or the time-out; returns at once when there is no screen.
void port_rom_message_show(const char* text, int timeout_seconds);

// Controller 1's state at each controller read: the PORT_INPUT script fills it
// for the frame (else it is left alone); then, in play mode, the keys with the
// menu and screen-off pauses, and the PORT_RECORD file. The record call
// returns true once the player asked to quit.
void port_input_replay(long frame, uint16_t* buttons, int8_t* x, int8_t* y);
bool port_input_record(long frame, long retraces, uint16_t* buttons, int8_t* x, int8_t* y);
