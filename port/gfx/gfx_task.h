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

// The last task the render thread finished, once: false when none is new.
// The processor seconds are those spent since the previous report.
bool gfx_last_frame_info(OSTask** task, s32* number, u32* micros, double* cpu_seconds);

// Called by the screen at every vsync: wakes a game thread that waits for a
// frame deadline while drawing is asynchronous.
void gfx_render_wake();

// The render and hand-over report of the end of a run.
void gfx_report();
