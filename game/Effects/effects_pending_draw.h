// The level's own draw hooks at the two level draw points of each view.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

DisplayListCommand* levelfx_drawHookA(DisplayListCommand* gfx, u32 map, s32 v);
DisplayListCommand* levelfx_drawHookB(DisplayListCommand* gfx, u32 map, s32 v);
// The star-field backdrop of a view (sky kind 1).
DisplayListCommand* sky_drawStarField(DisplayListCommand* gfx, s32 extent, float x, float y, float z, float pitch,
                                      float heading, float roll);
