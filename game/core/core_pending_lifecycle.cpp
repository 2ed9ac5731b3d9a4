// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/core/core_pending_lifecycle.h"

void view_projectToScreen(s32, s32, const float*) { port_not_ported("view_projectToScreen"); }
