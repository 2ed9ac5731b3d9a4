// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_effectkinds.h"

s32 character_getTintColours(Character*, u8*, u8*) {
    port_not_ported("character_getTintColours");
    return 0;
}
void character_setJointTurn(Character*, s32, s32, s32, s32, s32, s32) { port_not_ported("character_setJointTurn"); }
