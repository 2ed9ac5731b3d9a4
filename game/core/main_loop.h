// The game's main loop: the body of the main thread after boot.
#pragma once

#include "port.h"

// Sets up every system that lives for the whole program, then runs the
// levels for ever.
void game_mainLoop();
