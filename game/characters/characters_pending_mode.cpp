// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_mode.h"

void character_swapSlots(Character* a, Character* b) { port_not_ported("character_swapSlots"); }
