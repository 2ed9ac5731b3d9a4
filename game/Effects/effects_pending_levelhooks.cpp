// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_levelhooks.h"

void fx_levelTickViewTimers(s32) { port_not_ported("fx_levelTickViewTimers"); }
void levelfx_forwardRow3(s32) { port_not_ported("levelfx_forwardRow3"); }
