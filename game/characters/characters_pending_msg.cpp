// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_msg.h"

#include "port_ram.h"

GAME_BSS u8 character_playerDeathFlags[2];

void character_disposeCorpse(Character* ch) { port_not_ported("character_disposeCorpse"); }
void character_respawnPlayer(Character* ch) { port_not_ported("character_respawnPlayer"); }
void character_playerLifeLost(s32 player) { port_not_ported("character_playerLifeLost"); }
void character_kill(Character* ch, s32 how) { port_not_ported("character_kill"); }
void character_lightPair(Character* ch) { port_not_ported("character_lightPair"); }
void character_landOn(Character* ch, Character* other) { port_not_ported("character_landOn"); }
void character_burstsAndMoney(Character* ch) { port_not_ported("character_burstsAndMoney"); }
