// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_actions.h"

void fx_restEffect(Character*) { port_not_ported("fx_restEffect"); }
void burst_chipsAtPoint(const float*, const GroundHit*, s32, s32, s32, s32) { port_not_ported("burst_chipsAtPoint"); }
void spritefx_smokeEmitter(s32, s32, s32, s32) { port_not_ported("spritefx_smokeEmitter"); }
