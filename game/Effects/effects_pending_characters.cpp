// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_characters.h"

void fx_enableCharacterPass() { port_not_ported("fx_enableCharacterPass"); }
