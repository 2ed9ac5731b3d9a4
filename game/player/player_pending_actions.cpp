// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_actions.h"

void player_setPendingEvent(Player*, s32) { port_not_ported("player_setPendingEvent"); }
void action_spawnFromRecord() { port_not_ported("action_spawnFromRecord"); }
