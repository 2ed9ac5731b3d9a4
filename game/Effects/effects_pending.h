// Effect services that the game's scheduler calls.
#pragma once

#include "port.h"

// Applies the colour frame-buffer effects to a finished frame buffer before
// it is shown.
void colourfb_updateViews(void* frameBuffer);
