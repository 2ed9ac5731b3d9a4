// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_zones.h"

void zoneHook_kind12Sub10(Character*, Placement*) { port_not_ported("zoneHook_kind12Sub10"); }
