// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_beam.h"

void character_getBounds(Character*, float*, float*, float*) { port_not_ported("character_getBounds"); }
void character_getBounds(Character*, s16*, s16*, s16*) { port_not_ported("character_getBounds"); }
