// The interpreter's per-task cost record.
#pragma once

#include "port.h"

// Word indices into GfxTaskCosts::cost that the rasteriser adds to.
enum : int {
    GFX_COST_3D = 3,     // triangle batches of the scene, the sky layer's composition
    GFX_COST_2D = 4,     // overlay batches, 2D drawing, background copies
    GFX_COST_TEX = 5,    // stored texture uploads
    GFX_COST_COMP = 6,   // overlay composites and copy-backs
    GFX_COST_CLEAR = 7,  // the frame start's clears
    GFX_COST_WORDS = 11,
};

// Eleven cost counters in microseconds, cleared before each task and added to
// while it is drawn, followed by the count of tasks drawn so far.
struct GfxTaskCosts {
    u32 cost[GFX_COST_WORDS];
    u32 frame_index;
};
static_assert(sizeof(GfxTaskCosts) == 48);
static_assert(offsetof(GfxTaskCosts, frame_index) == 44);

extern GfxTaskCosts gfx_task_costs;

struct GfxRendererOps;

// The window operations the interpreter calls, in slot order.
struct GfxWindowOps {
    void (*init)(const char* title, int flag);                  // 0
    void* (*keyboard_callbacks)(void* callbacks);               // 1
    void* (*fullscreen_callback)(void* callback);               // 2
    void* (*fullscreen_switch)(void* flag);                     // 3
    int (*run_loop)(int (*function)());                         // 4
    void (*dimensions)(s32* width, s32* height);                // 5
    void (*events)(u32 time);                                   // 6
    int (*start_frame)();                                       // 7
    void (*swap)();                                             // 8
    void (*swap_end)();                                         // 9
    double (*time)();                                           // 10
};
static_assert(sizeof(GfxWindowOps) == 11 * sizeof(void*));

extern const GfxWindowOps gfx_window_ops;

enum { GFX_FRAME_BUFFERS = 4, GFX_TEXDUMP_MAX = 400, GFX_PATH_MAX = 512 };

// The frame cycle's state.
struct GfxFrameState {
    u8 initialised;
    u8 texdump_on;            // this task's uploads are dumped
    u8 traced;                // this task is traced
    u8 previous_traced;
    u8 dropped;               // the task is not drawn
    u8 ended;
    u8 texture_reset_requested;
    const GfxWindowOps* window;
    const GfxRendererOps* renderer;
    void (*saved_upload)(const void* texels, s32 width, s32 height, s32 type);
    u32 frame_buffer[GFX_FRAME_BUFFERS];  // in the cached view
    s32 frame_buffers;
    s32 texdumps;
    s32 trace_countdown;
    u32 frame_counter;        // frames started
    u32 per_frame[16];        // per-frame counters
    u32 per_frame_words[2];
    s32 render_cache[5];      // depth test, depth write, decal, use alpha, job word: -1 unknown
    u32 mid_frame_resets;
    u32 mid_frame_resets_last;
    u32 frame_start_us;
    u32 frame_end_us;
    u32 run_start_us;
    // Counts of the task being drawn; the statistics line of the next task
    // prints them.
    u32 task_vertices, task_lit, task_triangles, task_shadow_triangles, task_texture_bytes,
        task_tile_switches;
};
extern GfxFrameState gfx_frame;

// The present hook of the window swap (none in this program).
extern void (*gfx_present_hook)(const u32* pixels, s32 width, s32 height);

// One graphics task drawn: see gfx_frame.cpp.
void gfx_run_task(u32 display_list, s32 number, u32 frame_buffer);
bool gfx_output_wanted();
void gfx_init(const GfxWindowOps* window, const GfxRendererOps* renderer, const char* title, int flag);
void gfx_window_init(const char* title, int flag);
void gfx_start_frame(GfxTaskCosts* costs);
int gfx_run(u32 display_list);
void gfx_end_frame();
void gfx_texdump_hook(const void* texels, s32 width, s32 height, s32 type);
// The frame-buffer list of the tasks drawn.
void gfx_add_frame_buffer(u32 address);
bool gfx_is_frame_buffer(u32 address);
// Frames started by gfx_start_frame.
static inline u32 gfx_frame_counter() { return gfx_frame.frame_counter; }
// The screenshot of frame `number` into PORT_OUT (or /tmp); false after a log
// line when the path is too long or the file cannot be written.
bool gfx_write_screenshot(long number);
// The RDP-state reset and the swap-hold setter.
void gfx_reset_rdp_state();
void gfx_set_swap_hold(u32 flag);
// Back to the state before the first task (tests).
void gfx_frame_forget();
