// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_characters.h"

void msgbox_closeIfDone() { port_not_ported("msgbox_closeIfDone"); }
s32 msgbox_isMessageAvailable(s32) { return port_not_ported("msgbox_isMessageAvailable"); }
