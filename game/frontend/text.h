// The game's text printing: the print queue of text records drawn each frame.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/font.h"

// The render state every text draw calls.
extern const DisplayListCommand text_renderStateList[];

// Empties the print queue.
void text_resetQueue();
