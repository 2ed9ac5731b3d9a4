// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_msg.h"

#include "port_ram.h"

GAME_BSS u8 character_playerDeathFlags[2];

s32 character_runKindDeathHook(Character* ch) { return port_not_ported("character_runKindDeathHook"); }
void character_landOn(Character* ch, Character* other) { port_not_ported("character_landOn"); }
