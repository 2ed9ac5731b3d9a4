// What the screen's present thread and the vsync tracking share. Lock order:
// the vsync lock may be held while the present lock is taken, never the
// other way round.
#pragma once

#include <pthread.h>

#include "port.h"

// Guards the present slots, the present statistics and the vsync request.
extern pthread_mutex_t port_present_mutex;
extern pthread_cond_t port_present_cond;

// Vsync set-up, the last step of the screen's set-up: true when the present
// thread is to follow the vsync (the panel's, or PORT_VSYNC_SIM's sleep on a
// stand-in file). `fd` is the framebuffer device (-1 for a file).
bool port_vsync_setup(bool screen_file, int fd);
bool port_vsync_in_use();
void port_vsync_turn_off();
// Under the present lock: a vsync wait was asked for.
bool port_vsync_requested();
// Under the present lock: the grid holds (more than 2 notes in step) and
// less than `margin` ns remain from `now` to its next vsync.
bool port_vsync_close(u64 now, u64 margin);
// The present thread's vsync wait, entered with the present lock held and
// left with it held again.
void port_vsync_present_wait();
// A page pan counts as a vsync: noted (no lock held), then the request
// cleared under the present lock.
void port_vsync_pan_noted(u64 t);
// The summary line of the run, when any vsync was noted.
void port_vsync_summary();
// Back to the state of a fresh start (tests).
void port_vsync_forget();
// A 640x480 picture (rows `pitch` bytes apart) saved as a PPM file at
// `path`, never through a link; false when it could not be made.
bool port_ppm_save(const char* path, const u8* pixels, u32 pitch);
