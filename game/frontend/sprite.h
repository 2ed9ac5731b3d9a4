// The game's 2D sprites and image loading.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// Selects the image source of obj (frame, or the given source) and writes its
// load commands; returns the advanced cursor.
DisplayListCommand* sprite_drawScaled(DisplayListCommand* gfx, const void* obj, s32 frame, const void* source, s32 x,
                                      s32 y, s32 flags, s32 b, s32 c, s32 d, s32 quality);
