// Runs test code as game threads on the real scheduler loop.
#pragma once

#include "port_os.h"

// Resets the emulation (tables, clock, bindings), turns unported functions
// into logged skips, and runs `body` on a game thread of priority 10 (id 3)
// started by the boot pseudo-thread. Returns when `body` has returned; other
// threads the body started are simply left where they are.
void os_harness_run(void (*body)(), s32 retrace_limit = 0);

// From a harness body: starts one graphics task (no display list) and takes
// both its done messages, so the frame number (the count of graphics tasks
// started) moves on by one.
void os_harness_next_frame();
