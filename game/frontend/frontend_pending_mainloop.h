// Front-end, font and overlay-screen services that the main loop calls, and
// the state of theirs that it sets once.
#pragma once

#include "port.h"
#include "game/frontend/font.h"
#include "game/frontend/setup.h"
#include "game/frontend/msgbox.h"
#include "game/frontend/menu_overlay.h"

// The overlay screens' active screen; 2 re-seeds the random generator at
// every level start.
extern u8 overlay_activeScreen;
// A byte of the text printer, cleared once at start.
extern u8 text_startByte;

