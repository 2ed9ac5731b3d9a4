// The watch thread's tick, for the thread itself and for tests that drive it
// with clock readings of their own.
#pragma once

#include "port.h"

enum {
    PORT_WATCH_PATH_MAX = 256,
    PORT_WATCH_SLEPT = 1,    // wake bit: the system slept
    PORT_WATCH_STOPPED = 2,  // wake bit: the program was stopped
};

// The watch thread's own state; no other thread touches it.
struct PortWatchLocals {
    u64 mono, boot;  // the previous readings, ns
    u64 next_report;
    s32 wake_bits;  // since the last report
    s64 watchdog;   // ns left; -1 not armed
    bool seen_on;
    s32 off_readings;  // consecutive
    s32 path_count;
    char paths[2][PORT_WATCH_PATH_MAX];
};

void port_watch_begin(PortWatchLocals* w, u64 mono, u64 boot);
void port_watch_tick(PortWatchLocals* w, u64 mono, u64 boot);
// The presents counted since the last take, those that came late, and the
// longest drawing time; all three start again from 0.
void port_watch_take_frames(u32* frames, u32* late, u32* longest_us);
// Back to the state of a fresh start: no quit signal, no wake, screen on,
// no frames counted (tests).
void port_watch_forget();
// Tests: while held, the watch thread (one for the process, never joined)
// skips its ticks, so it neither feeds nor reports the processor clock.
void port_watch_hold(bool held);
