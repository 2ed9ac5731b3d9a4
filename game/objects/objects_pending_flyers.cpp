// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_flyers.h"

void swarm_flapWings(float*, u32, float*, const u8*, s32, float, float, float) { port_not_ported("swarm_flapWings"); }
