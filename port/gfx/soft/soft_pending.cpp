// Placeholders for the parts of the software rasteriser not ported yet.
#include "gfx/soft/soft_pending.h"

void gfx_soft_draw_triangles(const BatchVertex* vertices, u32 bytes, u32 count) {
    port_not_ported("gfx_soft_draw_triangles");
}
void gfx_soft_drain(s32 reason) { port_not_ported("gfx_soft_drain"); }
void gfx_soft_run_queued(s32 reason) { port_not_ported("gfx_soft_run_queued"); }
void gfx_soft_run_bands() { port_not_ported("gfx_soft_run_bands"); }
void gfx_soft_drain_report() { port_not_ported("gfx_soft_drain_report"); }
void gfx_soft_sky_pass(int on) { port_not_ported("gfx_soft_sky_pass"); }
void gfx_soft_composite_overlay() { port_not_ported("gfx_soft_composite_overlay"); }
void gfx_soft_vi_edge_filter() { port_not_ported("gfx_soft_vi_edge_filter"); }
void gfx_soft_fill_cracks() { port_not_ported("gfx_soft_fill_cracks"); }
void gfx_soft_clear_box_cache() { port_not_ported("gfx_soft_clear_box_cache"); }

s32 gfx_soft_route_triangle(SoftSetupWork* work) { return port_not_ported("gfx_soft_route_triangle"); }

// Until the 2D drawer and the batch code exist nothing raises these.
u8 gfx_soft_hud_flag = 0;
u8 gfx_soft_blend_twice = 0;
u8 gfx_soft_blend_twice_taken = 0;
