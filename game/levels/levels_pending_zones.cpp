// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_zones.h"

void zoneHook_kind12Sub8(Character*, Placement*) { port_not_ported("zoneHook_kind12Sub8"); }
void player_enterLevelLink(Character*, s32, s32) { port_not_ported("player_enterLevelLink"); }
