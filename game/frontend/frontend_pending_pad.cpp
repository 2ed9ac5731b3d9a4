// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_pad.h"

#include "port_ram.h"

GAME_BSS u8 frontendPage;
GAME_BSS u8 frontend_previousPage;

s32 viewzoom_isOff(s32) { return port_not_ported("viewzoom_isOff"); }
s32 fade_getAlpha(s32) { return port_not_ported("fade_getAlpha"); }
