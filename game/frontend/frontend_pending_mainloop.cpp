// Bytes of the overlay screens and the text printer that the main loop sets.
#include "game/frontend/frontend_pending_mainloop.h"

#include "port_ram.h"

GAME_BSS u8 overlay_activeScreen;
GAME_BSS u8 text_startByte;
