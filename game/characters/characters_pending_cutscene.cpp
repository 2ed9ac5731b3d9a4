// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_cutscene.h"

#include "port_ram.h"

void animSeq_restart(Character* ch) { port_not_ported("animSeq_restart"); }
void character_onLandedOn(Character* ch, s32 joint, s32 linkFlags, s32 resetFade, float height, s32 scriptId, s32 guard,
                          s32 ruleSet, s32 force, s32 sound) { port_not_ported("character_onLandedOn"); }
s16 character_kindHeight(Character* ch) { return (s16)port_not_ported("character_kindHeight"); }
GAME_BSS u8 character_talkerSlot;
