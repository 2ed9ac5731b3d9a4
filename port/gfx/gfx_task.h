// The graphics front end as the coprocessor task start reaches it: drawing a
// task inline, or handing it to the render thread and learning when it is
// drawn.
#pragma once

#include "port.h"

struct OSTask;

// Decided once, at the first graphics task: 1 when tasks go to the render
// thread, 0 when they are drawn inline.
int gfx_render_thread_start();

// Draws one task on the calling thread (only when drawing is wanted).
int gfx_run_task_inline(OSTask* task, s32 number);

// Posts a task to the render thread; returns once the job is posted.
void gfx_hand_over_task(OSTask* task, s32 number, u32 frame_buffer);

// True when the render thread has nothing to do, so a task may be handed over
// before the game starts it (gfx_render_submit).
bool gfx_render_idle();
void gfx_render_submit(OSTask* task, s32 number, u32 frame_buffer);

// Waits until every posted task is drawn.
void gfx_wait_swap();
// True while tasks go to the render thread.
bool gfx_render_on();

// The second half of a task's snapshot copied, on whichever thread gets
// there first.
void gfx_task_done();

// Draws into RAM: the render thread counts each texture rectangle into a RAM
// colour image; the game says which image it reads a depth row of (and waits
// until that row is drawn), and names the pictures it reads back.
void gfx_count_depth_row_read();
void gfx_depth_row_sync(u32 address);
bool gfx_depth_row_ready();
void gfx_note_ram_image(u32 address);

// Play mode's wait for a frame deadline (monotonic ns) while the render
// thread draws: 1 when it ended because a new frame is ready, 0 at the
// deadline or on a quit signal.
int gfx_wait_frame_deadline(u64 deadline);
// Hands the last drawn picture to the screen.
void gfx_present_frame(s32 frame);
// The game thread's nice value while it yields before a deadline.
void gfx_spin_nice(int on);

// The last task the render thread finished, once: false when none is new.
// The processor seconds are those spent since the previous report.
bool gfx_last_frame_info(OSTask** task, s32* number, u32* micros, double* cpu_seconds);

// Called by the screen at every vsync: wakes a game thread that waits for a
// frame deadline while drawing is asynchronous.
void gfx_render_wake();

// The cost statistics: one task's wall time under its frame index (the cost
// counters are taken from the task's cost record).
void gfx_cost_add_task(u32 frame_index, u32 micros);
// The render, hand-over and cost report of the end of a run.
void gfx_report();
