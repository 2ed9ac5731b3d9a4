// Not ported yet.
#include "game/frontend/frontend_pending_mainloop.h"

#include "port_ram.h"

GAME_BSS u8 overlay_activeScreen;
GAME_BSS u8 text_startByte;

void frontend_start() { port_not_ported("frontend_start"); }
