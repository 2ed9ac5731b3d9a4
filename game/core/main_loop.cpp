// The main loop is not ported yet.
#include "game/core/main_loop.h"

void game_mainLoop() { port_not_ported("game_mainLoop"); }
