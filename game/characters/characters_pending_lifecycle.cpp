// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u8 character_playerDeathFlag;

void character_afterPlayers() { port_not_ported("character_afterPlayers"); }
