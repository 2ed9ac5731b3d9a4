// The frame-buffer copy and blur effects that the frame's passes call.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// The pass that shows the motion trail: 1 the full-screen overlay pass, 2 the
// world pass of each view, anything else neither.
extern u8 fbcopy_pass;

// The motion trail: blends the saved copy over the frame, then saves the frame.
DisplayListCommand* fbcopy_draw(DisplayListCommand* gfx);
// Draws a 16-bit frame image over the colour image as a texture.
DisplayListCommand* fbcopy_drawAsTexture(DisplayListCommand* gfx, void* image);
// Blurs a 16-bit frame image in place.
void fbcopy_blurFrame(void* image);
