// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_weapons2.h"

void weapon_explosionRingParams(BurstRingNormalRecord*, float*) { port_not_ported("weapon_explosionRingParams"); }
void explosion_smokeTask(const Vec3f*, s32, s32) { port_not_ported("explosion_smokeTask"); }
