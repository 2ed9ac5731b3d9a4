// Graphics front-end routines not ported yet: each stops the run (or is
// skipped with PORT_SOFT_STUBS) until its own code replaces it.
#include "gfx/gfx_pending.h"

#include "gfx/gfx_log.h"

float gfx_target_point(s32 width, s32 height, float x) {
    return (float)port_not_ported("gfx_target_point");
}

void gfx_draw_triangle(u32 v0, u32 v1, u32 v2) { port_not_ported("gfx_draw_triangle"); }
void gfx_flush_triangles() { port_not_ported("gfx_flush_triangles"); }
void gfx_triangles_frame_reset() { port_not_ported("gfx_triangles_frame_reset"); }

void gfx_dl_settimg(u32 w0, u32 w1) { port_not_ported("gfx_dl_settimg"); }
void gfx_dl_settile(u32 w0, u32 w1) { port_not_ported("gfx_dl_settile"); }
void gfx_dl_settilesize(u32 w0, u32 w1) { port_not_ported("gfx_dl_settilesize"); }
void gfx_dl_loadblock(u32 w0, u32 w1) { port_not_ported("gfx_dl_loadblock"); }
void gfx_dl_loadtile(u32 w0, u32 w1) { port_not_ported("gfx_dl_loadtile"); }
void gfx_dl_loadtlut(u32 w0, u32 w1) { port_not_ported("gfx_dl_loadtlut"); }
void gfx_tiles_task_reset() { port_not_ported("gfx_tiles_task_reset"); }

void gfx_reset_textures(int flush) { port_not_ported("gfx_reset_textures"); }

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
u64 gfx_ram_image_micros = 0;

void gfx_hud_region_marker(u32 tag) { port_not_ported("gfx_hud_region_marker"); }
void gfx_hud_frame_reset() { port_not_ported("gfx_hud_frame_reset"); }
