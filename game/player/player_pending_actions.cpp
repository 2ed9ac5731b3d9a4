// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_actions.h"

void action_spawnFromRecord() { port_not_ported("action_spawnFromRecord"); }
