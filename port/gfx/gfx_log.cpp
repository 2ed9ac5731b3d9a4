// The interpreter's print and log channels, its microsecond clock and the
// words of its state that the rasteriser shares.
#include "gfx/gfx_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "gfx/gfx_frame.h"

s32 gfx_auto_flag = 0;
s32 gfx_trace_active = 0;
s32 gfx_picture_width = 320;
s32 gfx_picture_height = 240;
float gfx_picture_aspect = 320.0f / 240.0f;
s32 gfx_scene_default_next = 0;
GfxTaskCosts gfx_task_costs;

static s32 gfx_log_state = -1;  // -1 until TAMSEL_GFX_LOG is looked up

void gfx_print(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

bool gfx_log_on() {
    if (gfx_log_state < 0) gfx_log_state = port_getenv("TAMSEL_GFX_LOG") != nullptr;
    return gfx_log_state != 0;
}

void gfx_log_enable() { gfx_log_state = 1; }

void gfx_log(const char* fmt, ...) {
    if (!gfx_log_on()) return;
    va_list ap;
    va_start(ap, fmt);
    vfprintf(stderr, fmt, ap);
    va_end(ap);
}

u32 gfx_now_us() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The microseconds wrap at 32 bits; the nanoseconds (below 10^9) divide
    // in 32 bits, without a 64-bit division on every reading.
    return (u32)ts.tv_sec * 1000000u + (u32)ts.tv_nsec / 1000u;
}
