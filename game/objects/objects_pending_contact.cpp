// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_contact.h"

void burst_linesInCone(const BurstLineParams*, s32, s32) { port_not_ported("burst_linesInCone"); }
