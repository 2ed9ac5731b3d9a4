// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending.h"


void screenfx_startForState(Player* player, s32 state) { port_not_ported("screenfx_startForState"); }
void underwaterView_start(s32 player) { port_not_ported("underwaterView_start"); }
void underwaterView_keep(s32 player) { port_not_ported("underwaterView_keep"); }
void underwaterView_stop(s32 player) { port_not_ported("underwaterView_stop"); }
