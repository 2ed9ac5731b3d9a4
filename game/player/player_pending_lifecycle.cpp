// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_lifecycle.h"

void player_updateAll() { port_not_ported("player_updateAll"); }
void player_init(u8*, s32, s32, s32) { port_not_ported("player_init"); }
