// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/core/core_pending_pad.h"

void demo_playbackStep() { port_not_ported("demo_playbackStep"); }
