// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_menus.h"

#include "port_ram.h"


void frontend_drawSettingsWheel(s32) { port_not_ported("frontend_drawSettingsWheel"); }
