// The overlay's drawing blocks: the screen rectangle with edge clipping and
// screen scaling, and the digit-texture number.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    OVERLAY_DIGIT_MAX = 9999999,
    OVERLAY_DIGIT_STEP = 24,
    OVERLAY_DIGIT_SIZE = 32,
};

extern const s32 overlay_digitTextures[10];

// One textured rectangle: corners in 10.2, s and t in 10.5, steps in 5.10.
DisplayListCommand* overlay_emitTexRect(DisplayListCommand* gfx, s32 x0, s32 y0, s32 x1, s32 y1, s32 tile, s32 s,
                                        s32 t, s32 dsdx, s32 dtdy);
// value (held to 0..9999999) in digit pictures from (x, y), no leading zeros.
DisplayListCommand* overlay_drawDigitNumber(DisplayListCommand* gfx, s32 x, s32 y, s32 value);
