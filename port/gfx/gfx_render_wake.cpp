// The render thread's wake guard as the rasteriser's row loops poll it.
#include "gfx/gfx_log.h"

// Armed while the game thread waits for the render thread's signal. Nothing
// arms it until the render thread exists, so the polls return at once.
static s32 gfx_render_guard_armed = 0;

static void gfx_render_wake_if_due() { port_not_ported("gfx_render_wake_if_due"); }

void gfx_render_poll_wake() {
    // A plain load: a stale read only delays a wake by one poll.
    if (!gfx_render_guard_armed) return;
    static thread_local u32 calls = 0;
    if ((++calls & 3) == 0) gfx_render_wake_if_due();
}
