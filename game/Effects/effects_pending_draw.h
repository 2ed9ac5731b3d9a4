// The level's own draw hooks at the two level draw points of each view.
#pragma once

#include "game/Effects/LevelEffects/levelfx.h"
#include "gfx/gfx_dl.h"
#include "port.h"

// The star-field backdrop of a view (sky kind 1).
DisplayListCommand* sky_drawStarField(DisplayListCommand* gfx, s32 extent, float x, float y, float z, float pitch,
                                      float heading, float roll);
