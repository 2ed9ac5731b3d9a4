// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_zones.h"

#include "port_ram.h"

GAME_BSS2 u8 shadow_zoneMasks[2];

void character_killPlayerCharacter(Character*) { port_not_ported("character_killPlayerCharacter"); }
