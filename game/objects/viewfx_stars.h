// The star backdrop that the level environment draws behind a view (sky
// kind 1): the view's rectangle in black and the level's star field as
// anti-aliased points.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// Draws the first DOTS_COUNT stars of the field through the view's sky
// matrix (the extent and the position do not matter to the stars).
DisplayListCommand* sky_drawStarField(DisplayListCommand* gfx, s32 extent, float x, float y, float z, float pitch,
                                      float heading, float roll);
