// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_collision.h"

void collision_triSlope(const void*, const s16*, float*, float*) { port_not_ported("collision_triSlope"); }
