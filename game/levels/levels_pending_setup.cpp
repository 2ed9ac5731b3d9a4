// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_setup.h"

void objClass6_fromPlacement(Placement*) { port_not_ported("objClass6_fromPlacement"); }
void screenStreaks_start(Player*, s32, s32) { port_not_ported("screenStreaks_start"); }
