// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_cutscene.h"

#include "port_ram.h"

void action_extendAttachment60() { port_not_ported("action_extendAttachment60"); }
