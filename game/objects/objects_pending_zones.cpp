// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_zones.h"

#include "port_ram.h"

void zoneHook_kind3Sub5(Character*, Placement*) { port_not_ported("zoneHook_kind3Sub5"); }
void zoneHook_kind12Sub1(s32, s32, s32) { port_not_ported("zoneHook_kind12Sub1"); }
void zoneHook_kind12Sub3(Character*, s32, Placement*, s32) { port_not_ported("zoneHook_kind12Sub3"); }
