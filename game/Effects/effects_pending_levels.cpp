// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_levels.h"

void charShock_killCharacter(Character*) { port_not_ported("charShock_killCharacter"); }
void massfx_update(s32) { port_not_ported("massfx_update"); }
