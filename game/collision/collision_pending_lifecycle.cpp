// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/collision/collision_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 trigger_list;

void trigger_updateAll() { port_not_ported("trigger_updateAll"); }
