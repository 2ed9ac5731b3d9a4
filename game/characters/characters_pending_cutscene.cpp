// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_cutscene.h"

#include "port_ram.h"

void animSeq_restart(Character* ch) { port_not_ported("animSeq_restart"); }
s16 character_kindHeight(Character* ch) { return (s16)port_not_ported("character_kindHeight"); }
GAME_BSS u8 character_talkerSlot;
