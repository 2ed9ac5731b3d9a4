// Placeholders for the parts of the software rasteriser not ported yet.
#include "gfx/soft/soft_pending.h"

u8 gfx_soft_hfx_drawing = 0;
u8 gfx_soft_hfx_active = 0;
void gfx_soft_hfx_resolve() { port_not_ported("gfx_soft_hfx_resolve"); }

void gfx_soft_span_lean_alpha(const SpanSetup*, u32*, u16*, s32, float, float, float, float, float,
                              float, float, float, float) {
    port_not_ported("gfx_soft_span_lean_alpha");
}
void gfx_soft_span_lean_lerp(const SpanSetup*, u32*, u16*, s32, float, float, float, float, float,
                             float, float, float, float) {
    port_not_ported("gfx_soft_span_lean_lerp");
}
s32 gfx_soft_draw_batch_lean_alpha(const SoftTriangle*, s32, s32) {
    return port_not_ported("gfx_soft_draw_batch_lean_alpha");
}

void gfx_worker_share_rows(void (*rows)(void* context, s32 first, s32 end), void* context, s32 count,
                           s32 chunk) {
    port_not_ported("gfx_worker_share_rows");
}
// Without PORT_PROF the profiler has nothing to do at a frame.
void port_prof_frame() {
    const char* path = port_getenv("PORT_PROF");
    if (path != nullptr && path[0] != 0) port_not_ported("port_prof_frame");
}
