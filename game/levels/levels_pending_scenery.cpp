// Not ported yet: stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_scenery.h"

#include "port.h"

void scenery_update() { port_not_ported("scenery_update"); }
