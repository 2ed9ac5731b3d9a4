// Screen effects on whole 16-bit frame images: the motion trail, which each
// frame blends the saved copy of the previous picture over the new one and
// then saves the result, and a horizontal blur of a frame image in place.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : u32 {
    FBCOPY_PASS_OVERLAY = 1,  // the full-screen overlay pass shows the trail
    FBCOPY_PASS_WORLD = 2,    // the world pass of each view shows it
    FBCOPY_TRAIL_MAP = 6,     // the map without room for the copy (without 8 MB)
};

// The trail's strength (0: off), the pass that shows it, and the copy of
// the last picture (null until the first trail frame).
extern u8 fbcopy_alpha;
extern u8 fbcopy_pass;
extern u16* fbcopy_buffer;

// (alpha, pass): both non-zero switch the trail on; otherwise it goes off and
// the copy is released (freed by the third following ageing pass).
void fbcopy_setMode(s32 alpha, s32 pass);
// The motion trail: blends the saved copy over the frame, then saves the frame.
DisplayListCommand* fbcopy_draw(DisplayListCommand* gfx);
DisplayListCommand* fbcopy_drawBlended(DisplayListCommand* gfx, const u16* copy, s32 alpha);
// Draws a 16-bit frame image over the colour image as a texture.
DisplayListCommand* fbcopy_drawAsTexture(DisplayListCommand* gfx, void* image);
// Blurs a 16-bit frame image in place.
void fbcopy_blurFrame(void* image);
void fbcopy_swapBytes16(u16* values, s32 count);
