// Coprocessor tasks: the game's display lists and audio lists, carried out at
// once by the high-level interpreters (or handed to the render thread), with
// their completion messages scheduled on the virtual clock.
#pragma once

#include <cstddef>

#include "port_os.h"

// The game's coprocessor task record (N64 layout, native byte order, in game
// RAM). The start reads only the type; the interpreters read the rest.
struct OSTask {
    u32 type;              // 0: 1 graphics, 2 audio
    u32 flags;             // 4
    u32 ucode_boot;        // 8
    u32 ucode_boot_size;   // 12
    u32 ucode;             // 16
    u32 ucode_size;        // 20
    u32 ucode_data;        // 24: microcode data address
    u32 ucode_data_size;   // 28
    u32 dram_stack;        // 32
    u32 dram_stack_size;   // 36
    u32 output_buff;       // 40
    u32 output_buff_size;  // 44
    u32 data_ptr;          // 48: the command list
    u32 data_size;         // 52: its size in bytes
    u32 yield_data_ptr;    // 56
    u32 yield_data_size;   // 60
};
static_assert(sizeof(OSTask) == 64);
static_assert(offsetof(OSTask, ucode_data) == 24);
static_assert(offsetof(OSTask, data_ptr) == 48);
static_assert(offsetof(OSTask, data_size) == 52);

enum : u32 { PORT_TASK_GRAPHICS = 1, PORT_TASK_AUDIO = 2 };

// A graphics task lies inside the game scheduler's task record, 24 bytes in;
// the record's frame buffer word is 8 bytes before the OSTask and its done
// queue 64 bytes after it.
enum : u32 {
    PORT_SCHED_TASK_OSTASK = 24,
    PORT_SCHED_TASK_FRAMEBUFFER = 16,
    PORT_SCHED_TASK_DONE_QUEUE = 88,
};
static inline u8* port_task_sched_record(OSTask* task) { return (u8*)task - PORT_SCHED_TASK_OSTASK; }
static inline OSTask* port_sched_record_task(u8* record) { return (OSTask*)(record + PORT_SCHED_TASK_OSTASK); }
static inline u32 port_task_framebuffer(OSTask* task) {
    return *(u32*)(port_task_sched_record(task) + PORT_SCHED_TASK_FRAMEBUFFER);
}
static inline MessageQueue* port_task_done_queue(OSTask* task) {
    return *(MessageQueue**)(port_task_sched_record(task) + PORT_SCHED_TASK_DONE_QUEUE);
}

// System events that the devices post to (indices of the event bindings).
enum : u32 { PORT_BINDING_SP_DONE = 4, PORT_BINDING_SI = 5, PORT_BINDING_AI = 6, PORT_BINDING_DP_DONE = 9 };

// Calls of the game.
void port_os_sp_task_start(OSTask* task);
void port_os_sp_task_load(OSTask* task);
void port_os_sp_task_yield();
s32 port_os_sp_task_yielded(OSTask* task);

// The number of graphics tasks started so far: the port's frame number (the
// first task is frame 1).
s32 port_gfx_task_count();

// Waits for the render thread and takes its finished task.
void port_os_gfx_collect_done();

// The buffer swap of the video interface: a drawn pending task of play mode
// whose frame buffer this is counts as shown.
void port_gfx_mark_shown(u32 frame_buffer);

// For the end-of-run statistics.
long port_other_task_count();
double port_draw_seconds();
// Above 0 once graphics tasks go to the render thread; -1 before the first task.
s32 port_render_mode();

// Back to the state of a fresh start (tests).
void port_task_reset();
