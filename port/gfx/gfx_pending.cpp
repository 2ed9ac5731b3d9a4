// Graphics front-end routines not ported yet: each stops the run (or is
// skipped with PORT_SOFT_STUBS) until its own code replaces it.
#include "gfx/gfx_log.h"
#include "gfx/gfx_task.h"

int gfx_render_thread_start() { return port_not_ported("gfx_render_thread_start"); }
int gfx_run_task_inline(OSTask* task, s32 number) { return port_not_ported("gfx_run_task_inline"); }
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
