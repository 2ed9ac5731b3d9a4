// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_start.h"

void character_pushApart(Character*, s32) { port_not_ported("character_pushApart"); }
