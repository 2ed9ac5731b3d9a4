// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_lifecycle.h"

void swarm_tickSlots() { port_not_ported("swarm_tickSlots"); }
void swarm_resetSlots() { port_not_ported("swarm_resetSlots"); }
