// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 hud_pointer;
GAME_BSS u8 frontend_matchStart;
GAME_BSS u8 fade_mode;
GAME_BSS u8 frontend_matchEntrance;

