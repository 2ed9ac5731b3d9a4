// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_script.h"

#include "port.h"

void animSeq_startCurrent() { port_not_ported("animSeq_startCurrent"); }
