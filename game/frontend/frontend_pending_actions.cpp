// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_actions.h"

#include "port_ram.h"

GAME_BSS2 u8 msgbox_messageNumber;
GAME_BSS2 u32 msgbox_flags;

void msgbox_loadTexts(s32) { port_not_ported("msgbox_loadTexts"); }
void msgbox_close() { port_not_ported("msgbox_close"); }
s32 msgbox_isClosed() { return port_not_ported("msgbox_isClosed"); }
