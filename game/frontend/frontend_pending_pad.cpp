// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_pad.h"

#include "port_ram.h"

GAME_BSS u8 frontendPage;
GAME_BSS u8 frontend_previousPage;

