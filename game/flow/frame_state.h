// The frame's shared state: the frame parity that picks one of the two copies
// of everything a graphics task reads, the two frame display lists and their
// budget, and the frame ticks.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// 0 or 1; flipped by the frame submission after each frame.
extern u8 game_frameParity;
// Per parity: the start of the display-list buffer and the start of the list
// body behind the head that the views write.
extern DisplayListCommand* game_frameDisplayLists[2];
extern DisplayListCommand* game_frameListBody[2];
// The commands a frame's world may fill: the distance between the two
// buffers in commands, minus 400.
extern s32 game_displayListBudget;
// Retraces between the last two graphics starts (the game scheduler's count).
extern u32 game_frameTicks;
// The number of split-screen views minus one that the next level load sets up.
extern s32 game_viewRequest;
