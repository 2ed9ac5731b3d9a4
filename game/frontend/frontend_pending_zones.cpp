// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_zones.h"

#include "port_ram.h"

void msgbox_clearCharacterMessages(s32) { port_not_ported("msgbox_clearCharacterMessages"); }
void msgbox_setCharacterMessage(Character*, Placement*, s32, s32, s32) { port_not_ported("msgbox_setCharacterMessage"); }
