// The render thread's shared state: the one job slot, the hand-over and
// draws-into-RAM protocols, the deadline guard of play mode, the input
// snapshot and the statistics that the end-of-run report prints.
//
// The game's emulation thread and the render thread meet through one mutex,
// a work condition (a job was posted) and a done condition (a job was drawn,
// enough draws into RAM were made, a guard time or a vsync came). Every wait
// re-tests its condition in a loop. The split copy of the snapshot uses no
// lock: a claim word and a count of finished halves, both atomic.
#pragma once

#include <pthread.h>

#include "port.h"

struct OSTask;

// Wait reasons of the game thread.
enum : int { GFX_WAIT_HAND_OVER = 0, GFX_WAIT_PRESENT = 1, GFX_WAIT_SYNC = 2, GFX_WAIT_REASONS = 3 };

// Deadline wait kinds: the panel's vsync, the render thread's signal, the
// kernel's tick (a plain timed sleep). Index 0 is unused.
enum : int { GFX_KIND_VSYNC = 1, GFX_KIND_SIGNAL = 2, GFX_KIND_TICK = 3, GFX_KINDS = 4 };

// The depth-row and RAM-image lists keep the first 8 distinct images.
enum : s32 { GFX_IMAGE_LIST = 8 };

struct RenderJob {
    OSTask* task;
    u32 display_list;  // the task's data word
    u32 frame_buffer;  // the video interface's next frame buffer at posting
    s32 number;
    u8 copy;           // the snapshot is in use: wait for both halves
};

struct RenderStats {
    u64 waits[GFX_WAIT_REASONS];
    u64 wait_ns[GFX_WAIT_REASONS];
    u64 ram_waits, ram_waits_to_end, ram_wait_ns;
    u64 early_handed, early_accepted, early_redrawn, early_other, compare_ns, early_ns;
    u64 zrow_calls, zrow_waits, zrow_ns;
    u64 copy_bytes, copy_tasks, build_ns, copy_ns, second_half_render;
    u64 kind_waits[GFX_KINDS], kind_guard[GFX_KINDS];
    u64 late[GFX_KINDS], late_sum[GFX_KINDS], late_max[GFX_KINDS], late_2ms[GFX_KINDS], late_8ms[GFX_KINDS];
    u64 yields, yield_ns, nice_on;
};

struct RenderState {
    pthread_mutex_t mutex;
    pthread_cond_t work;
    pthread_cond_t done_cond;  // on the monotonic clock
    u8 on;
    u8 zrow_wait;              // PORT_ZROW_WAIT
    u8 copy_split;             // PORT_DRAW_COPY_SPLIT
    s32 game_core, render_core;
    const char* cores_name;
    s32 posted, done;          // the render thread has work exactly when they differ
    RenderJob job;
    u32 claim;                 // atomic: 1 the render thread, 2 the game thread copies the second half
    u32 halves;                // atomic: halves of the snapshot copied
    u32 last_draw_us;
    double cpu_total;          // the render thread's processor seconds
    OSTask* finished_task;     // the job drawn last
    s32 finished_number;
    s32 reported;              // done count at the last gfx_last_frame_info report
    // The task handed over early (gfx_render_submit), or none.
    OSTask* early_task;
    u32 early_list;
    s32 early_target, early_expect;
    u64 early_at_ns;
    // Draws into RAM: the wait target (an ordinal), the draws made in the
    // current task, the posted count at which the RAM-drawing task is
    // finished, and the draws into depth-row images the game may wait for.
    s32 ram_target, ram_draws, ram_task_posted, zrow_expect;
    u32 zrow_images[GFX_IMAGE_LIST];
    s32 zrow_count;
    u32 ram_images[GFX_IMAGE_LIST];
    s32 ram_image_count;
    u8 game_in_sync;           // the game waits in gfx_depth_row_sync
    // Deadline waits of play mode.
    u8 vsync_wait;             // the game sleeps for the vsync
    u32 guard_armed;           // read without the mutex by the pollers
    u32 guard_wake;            // monotonic ns >> 10
    double cpu_reported;
    u8 first_report_done;
    s32 nice_value, nice_state;
    s8 nice_decided;
    RenderStats stats;
};
extern RenderState gfx_render;

// Monotonic nanoseconds.
u64 gfx_now_ns();
// The processor's yield hint, for spin loops.
void gfx_cpu_relax();

// With the mutex held: waits until every posted task is drawn, counted under
// the reason; returns at once (nothing counted) when none is outstanding.
void gfx_wait_render_idle(int reason);

// Whether an image is in the depth-row list or the RAM-image list.
bool gfx_depth_row_image(u32 address);
bool gfx_ram_image_known(u32 address);
// Mutex held: the depth row the game waits for is drawn (the RAM-drawing task
// is finished, or enough of its draws into RAM are made).
bool gfx_depth_row_drawn();

// ---- The task input snapshot ----

enum : u32 { GFX_SNAPSHOT_BYTES = 0x800000 };

struct SnapshotRange {
    u32 start;   // as the list had it: cached or uncached view
    u32 end;     // exclusive
    u32 offset;  // in the buffer
};
static_assert(sizeof(SnapshotRange) == 12);
static_assert(offsetof(SnapshotRange, offset) == 8);

struct GfxSnapshot {
    u8* buffer;          // null: no snapshot, the render thread reads RAM
    SnapshotRange* ranges;
    s32 count, split;
    u32 size;            // bytes copied; 0: translation passes every address
    s8 decided;
    u8 textures;         // texture loads are copied too
    u32 slack;           // PORT_DRAW_SLACK
    u8 ramdraw_log;      // PORT_RAMDRAW_LOG
};
extern GfxSnapshot gfx_snapshot;

// What the walk of one task found about its draws into RAM.
struct SnapshotDraws {
    s32 count;             // texture rectangles into RAM images
    s32 unknown_ordinal;   // the last into an image no list names
    s32 zrow_ordinal;      // the last into a depth-row image
};

// With the mutex held (the render thread idle): gathers, sorts, merges and
// places the ranges the task at `display_list` reads.
void gfx_snapshot_gather(u32 display_list, u32 frame_buffer, s32 task_ordinal, SnapshotDraws* draws);
// Builds the snapshot and posts the job; returns the wait target and the
// depth-row expectation.
s32 gfx_snapshot_build(OSTask* task, s32 number, u32 frame_buffer, s32* expectation);
void gfx_snapshot_copy(s32 first, s32 last);
// The snapshot's ranges still equal the game's RAM.
bool gfx_snapshot_unchanged();
// Decides once whether there is a snapshot (and maps the buffer).
void gfx_snapshot_decide();

// ---- Deadline guard ----

void gfx_render_wake_if_due();

// ---- Tests ----

// Back to the state before the first task, the render thread not known
// (the thread itself, once started, runs to the end of the process).
void gfx_render_forget();
void gfx_snapshot_forget();
void gfx_cost_forget();
