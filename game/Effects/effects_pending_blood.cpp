// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_blood.h"

void fx_chunkBurst(const Vec3f*, s32, s32) { port_not_ported("fx_chunkBurst"); }
