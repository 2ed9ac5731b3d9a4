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
