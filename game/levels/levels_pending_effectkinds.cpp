// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_effectkinds.h"

void scenery_setOrigin(s32, s32, s32) { port_not_ported("scenery_setOrigin"); }
