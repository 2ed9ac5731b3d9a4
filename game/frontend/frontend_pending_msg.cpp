// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_msg.h"

#include "port_ram.h"

GAME_BSS u8 frontend_teamCount;
GAME_BSS u8 frontend_matchByte;
GAME_BSS u8 frontend_pageRequest;
GAME_BSS u8 frontend_playerTeams[4];

void frontend_checkFadeOut() { port_not_ported("frontend_checkFadeOut"); }
s32 frontend_playerByte(s32 table) { return (s32)port_not_ported("frontend_playerByte"); }
