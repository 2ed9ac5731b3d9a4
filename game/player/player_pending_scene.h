// The player's parts of the level's scene pass.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// The player-specific extra drawing.
DisplayListCommand* player_drawExtra(DisplayListCommand* gfx);
// The view's two 16-byte look-at records for a frame parity (game address).
u32 player_lookAtRecords(s32 v, s32 parity);
