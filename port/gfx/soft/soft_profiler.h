// The sampling profiler (PORT_PROF, PORT_PROF_FRAMES, PORT_PROF_US): a timer
// on each thread's own CPU-time clock interrupts it every PORT_PROF_US
// microseconds of its CPU time; the SIGPROF handler stores the frame number,
// the thread id and the interrupted program counter and link register into a
// 16 MiB buffer while the frame lies in one of the windows. After the last
// window, or at the end of the run, the samples are written to the file.
#pragma once

#include <csignal>
#include <ctime>

#include "port.h"

// One sample, 16 bytes in host byte order.
struct ProfSample {
    u32 frame;
    u32 thread_id;
    u32 pc;
    u32 lr;
};
static_assert(sizeof(ProfSample) == 16);

struct ProfWindow {
    s32 first;  // both inclusive
    s32 last;
};

enum {
    PROF_WINDOWS = 8,
    PROF_THREADS = 32,
    PROF_SAMPLES = 1048576,  // 16 MiB of samples
};

enum : s32 { PROF_UNSEEN = 0, PROF_OFF = 1, PROF_ARMED = 2, PROF_FINISHED = 3 };

struct ProfState {
    s32 stage;
    const char* path;
    ProfWindow windows[PROF_WINDOWS];
    s32 window_count;
    ProfSample* samples;
    s32 current_frame;
    s32 sampling;               // the handler stores nothing while it is 0
    s32 timed_threads[PROF_THREADS];
    timer_t timers[PROF_THREADS];
    s32 timed_count;
    s32 sample_count;           // slots claimed; counts on past the buffer's end
    s32 interval_us;
    s32 writers;                // handlers storing a sample right now
};
extern ProfState port_prof;

// The per-frame tick, called first thing by the interpreter's frame start.
void port_prof_frame();
// The same with the frame number given.
void port_prof_frame_at(s32 frame);

// At the end of the run: writes the samples and the summary when sampling
// was armed and the last window was never passed.
void port_prof_finish();

// PORT_PROF_FRAMES as windows: "a-b,c,..." (at most eight); none gives the
// single window {0, 2147483647}. Returns the count.
s32 port_prof_parse_windows(const char* text, ProfWindow* out);

// The SIGPROF handler.
void port_prof_signal(int signal, siginfo_t* info, void* context);
