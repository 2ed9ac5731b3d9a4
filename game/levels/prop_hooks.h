// Routines kept with the props that serve the effects and particular levels:
// the view test of a point, and the per-frame level hooks.
#pragma once

#include "port.h"

// 0 when the point lies inside the view of the matrix (column-major, the
// translation in the last column) between near and far and within the edge
// factors; 1 otherwise. On success *marginX and *marginY (when given) get
// 1 - x' fx / z' and 1 - y' fy / z'.
s32 prop_projectPoint(const float* viewMatrix, float* marginX, float* marginY, float x, float y, float z, float near,
                      float far, float fx, float fy);

// Level hook 8: crossfades the music when the player's view enters or leaves
// the high area, and lets particles drift down below it.
void levelhook_areaMusic(s32 player);
// Level hook 2: nothing.
void levelhook_none(s32 player);

extern u8 levelhook_inArea;   // the music of the area plays
