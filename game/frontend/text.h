// The game's text printing: the print queue of text records drawn each frame.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// Empties the print queue.
void text_resetQueue();

// The proportional font: a zero-terminated string's size in unscaled pixels,
// and length bytes of it drawn with (x, y) the top left of the line.
void font_measureString(const char* text, s32* width, s32* height, s32* rise);
DisplayListCommand* font_drawString(DisplayListCommand* gfx, const char* text, u8 r, u8 g, u8 b, u8 a, s32 length,
                                    float x, float y, float scaleX, float scaleY);
