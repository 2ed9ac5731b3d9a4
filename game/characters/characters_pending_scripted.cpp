// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_scripted.h"

void character_touchPlayers(Character*) { port_not_ported("character_touchPlayers"); }
