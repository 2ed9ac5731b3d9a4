// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending.h"

void screenfx_startForState(Player* player, s32 state) { port_not_ported("screenfx_startForState"); }
