// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_levelhooks.h"

void levelfx_hookTrapAndScroll(s32) { port_not_ported("levelfx_hookTrapAndScroll"); }
