// Routines of the graphics front end that are still to be written, declared
// with their real names and signatures; each body stops with port_not_ported.
#pragma once

#include "port.h"

// Triangle batches: a triangle of the vertex buffer, the batch drawn, the
// stage's per-frame words reset.
void gfx_draw_triangle(u32 v0, u32 v1, u32 v2);
void gfx_flush_triangles();
void gfx_triangles_frame_reset();

// Texture loads and tiles (the commands' two words).
void gfx_dl_settimg(u32 w0, u32 w1);
void gfx_dl_settile(u32 w0, u32 w1);
void gfx_dl_settilesize(u32 w0, u32 w1);
void gfx_dl_loadblock(u32 w0, u32 w1);
void gfx_dl_loadtile(u32 w0, u32 w1);
void gfx_dl_loadtlut(u32 w0, u32 w1);
// The tile bookkeeping cleared before each task.
void gfx_tiles_task_reset();

// Texture import: the renderer's textures dropped (the batch drawn first when
// flush is non-zero).
void gfx_reset_textures(int flush);

// Texture and 2D rectangles (coordinates in quarter pixels).
void gfx_texrect(u32 ulx, u32 uly, u32 lrx, u32 lry, u32 tile, s16 s, s16 t, s16 dsdx, s16 dtdy, int flip);
void gfx_draw_2d_rect(u32 ulx, u32 uly, u32 lrx, u32 lry);

// Background commands.
void gfx_draw_bg(int copy, u32 address);

// RAM images: write-backs of the picture and depth rows [first, end), the
// frame-buffer effects, the per-task report, and the write-backs pending.
void gfx_write_ram_picture(u32 first_row, u32 end_row);
void gfx_write_ram_depth(u32 first_row, u32 end_row);
bool gfx_fbfx_enabled();
bool gfx_fbfx_rect(u32 ulx, u32 uly, u32 lrx, u32 lry);
void gfx_ram_images_report();
struct GfxRamPending {
    u8 picture;            // a colour picture write-back is pending
    u32 picture_address;
    u32 picture_width;
    u8 depth;              // a depth write-back is pending
};
extern GfxRamPending gfx_ram_pending;
// Microseconds spent on RAM images over the run, for the end-of-run report.
extern u64 gfx_ram_image_micros;

// HUD region markers and the HUD region state's per-frame reset.
void gfx_hud_region_marker(u32 tag);
void gfx_hud_frame_reset();
