// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_scenery.h"

#include "port_ram.h"

void scenery_sort(SceneryItem*, SceneryItem*) { port_not_ported("scenery_sort"); }
