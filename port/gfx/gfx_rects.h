// Texture rectangles and 2D rectangles: the HUD, text, sprites, screen
// effects and the blur of the shadow pictures. Corners come in quarter
// pixels, s and t in s10.5, the steps in s5.10.
#pragma once

#include <cstddef>

#include "port.h"

// The rectangle the 2D drawer is handed: upper-left and lower-right corners.
struct GfxRectCorner {
    // In 1/32 texel. The upper-left corner's are the command's s10.5 values;
    // the lower-right corner's may lie past the s10.5 range (a start near
    // +1024 texels and a step onwards), where the texture goes on repeating.
    s32 s, t;
    u8 colour[4];      // the shade of the combiner evaluated at the corner
    u16 x, y;          // target pixels
};
static_assert(sizeof(GfxRectCorner) == 16);

struct GfxRectState {
    GfxRectCorner corner[2];
    s8 exact_s, exact_t;   // +1 / -1: the last G_TEXRECT stepped exactly one texel a pixel
    // The last small message box: size, upper-left corner (quarter pixels)
    // and its computed left edge in target pixels.
    u8 box_known;
    s32 box_width, box_height, box_ulx, box_uly;
    float box_x0;
};
extern GfxRectState gfx_rects;

// G_TEXRECT and G_TEXRECTFLIP.
void gfx_texrect(u32 ulx, u32 uly, u32 lrx, u32 lry, u32 tile, s16 s, s16 t, s16 dsdx, s16 dtdy, int flip);
// Draws the rectangle record with the current combiner, textures and
// othermode through the rasteriser's 2D drawer.
void gfx_draw_2d_rect(s32 ulx, s32 uly, s32 lrx, s32 lry);
// YK_ZRECT: rectangles with primitive depth write the depth image too.
bool gfx_zrect_enabled();
// The x of a target column in the 320-wide picture of the game.
float gfx_target_point(s32 width, s32 height, float x);
// The rectangle's corners in target pixels (x0, y0, x1, y1) for a w x h
// target; reads and updates the message-box memory.
void gfx_rect_map(s32 ulx, s32 uly, s32 lrx, s32 lry, s32 w, s32 h, u16 out[4]);
// Back to the state before the first task (tests).
void gfx_rects_forget();
