// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_actions.h"

void character_dropHeldChild(Character*, Character*) { port_not_ported("character_dropHeldChild"); }
