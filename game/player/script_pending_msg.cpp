// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/script_pending_msg.h"

#include "port_ram.h"

GAME_BSS u16 script_controllerFlags[4];
GAME_BSS s16 script_sharedValues[3];

void script_setParameter(Character* ch, s32 index, u32 word) { port_not_ported("script_setParameter"); }
u32 script_getParameter(Character* ch, s32 index) { return (u32)port_not_ported("script_getParameter"); }
void script_setRouteByte(s32 index, s32 value) { port_not_ported("script_setRouteByte"); }
