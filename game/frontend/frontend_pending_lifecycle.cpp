// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 hud_pointer;
GAME_BSS u8 frontend_matchStart;
GAME_BSS u8 fade_mode;
GAME_BSS u8 frontend_matchEntrance;

void frontend_clearFrameState() { port_not_ported("frontend_clearFrameState"); }
void frontend_update() { port_not_ported("frontend_update"); }
void frontend_clearPlayerObjects() { port_not_ported("frontend_clearPlayerObjects"); }
void frontend_clearRequest() { port_not_ported("frontend_clearRequest"); }
void msgbox_reset() { port_not_ported("msgbox_reset"); }
