// Graphics front-end routines not ported yet: each stops the run (or is
// skipped with PORT_SOFT_STUBS) until its own code replaces it.
#include "gfx/gfx_pending.h"

#include "gfx/gfx_frame.h"
#include "gfx/gfx_log.h"
#include "gfx/gfx_task.h"
#include "port_os.h"

// The render thread: tasks go to it only in play mode or when PORT_ASYNC_DRAW
// asks for it; every other run draws inline.
int gfx_render_thread_start() {
    bool wanted = false;
    const char* async = port_getenv("PORT_ASYNC_DRAW");
    if (async != nullptr) wanted = port_env_int("PORT_ASYNC_DRAW", 0) > 0;
    else wanted = port_play_mode();
    if (!gfx_output_wanted() || !wanted) return 0;
    return port_not_ported("gfx_render_thread_start");
}
void gfx_hand_over_task(OSTask* task, s32 number, u32 frame_buffer) { port_not_ported("gfx_hand_over_task"); }
bool gfx_render_idle() { return port_not_ported("gfx_render_idle") != 0; }
void gfx_render_submit(OSTask* task, s32 number, u32 frame_buffer) { port_not_ported("gfx_render_submit"); }
void gfx_render_wake() { port_not_ported("gfx_render_wake"); }
void gfx_wait_swap() { port_not_ported("gfx_wait_swap"); }
bool gfx_last_frame_info(OSTask** task, s32* number, u32* micros, double* cpu_seconds) {
    return port_not_ported("gfx_last_frame_info") != 0;
}
float gfx_target_point(s32 width, s32 height, float x) {
    return (float)port_not_ported("gfx_target_point");
}

void gfx_report() { port_not_ported("gfx_report"); }

u32 gfx_plan_tpe(int kind, u32* width, u32* height) { return (u32)port_not_ported("gfx_plan_tpe"); }
u32 gfx_plan_blend(u32* width, u32* height) { return (u32)port_not_ported("gfx_plan_blend"); }
int gfx_plan_detail(int forced) { return port_not_ported("gfx_plan_detail"); }
// Nothing is planned before the planners exist, so there is nothing to empty.
void gfx_plans_forget() {}

void gfx_texrect(u32 ulx, u32 uly, u32 lrx, u32 lry, u32 tile, s16 s, s16 t, s16 dsdx, s16 dtdy, int flip) {
    port_not_ported("gfx_texrect");
}
void gfx_draw_2d_rect(u32 ulx, u32 uly, u32 lrx, u32 lry) { port_not_ported("gfx_draw_2d_rect"); }

void gfx_draw_bg(int copy, u32 address) { port_not_ported("gfx_draw_bg"); }

void gfx_write_ram_picture(u32 first_row, u32 end_row) { port_not_ported("gfx_write_ram_picture"); }
void gfx_write_ram_depth(u32 first_row, u32 end_row) { port_not_ported("gfx_write_ram_depth"); }
bool gfx_fbfx_enabled() { return port_not_ported("gfx_fbfx_enabled") != 0; }
bool gfx_fbfx_rect(u32 ulx, u32 uly, u32 lrx, u32 lry) { return port_not_ported("gfx_fbfx_rect") != 0; }
void gfx_ram_images_report() { port_not_ported("gfx_ram_images_report"); }
// Nothing marks a write-back pending before the RAM images exist.
GfxRamPending gfx_ram_pending = {};

void gfx_hud_region_marker(u32 tag) { port_not_ported("gfx_hud_region_marker"); }
void gfx_hud_frame_reset() { port_not_ported("gfx_hud_frame_reset"); }

void gfx_cost_add_task(u32 frame_index, u32 micros) { port_not_ported("gfx_cost_add_task"); }
