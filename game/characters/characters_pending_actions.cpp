// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_actions.h"

void character_runItemAction(ActionCall*) { port_not_ported("character_runItemAction"); }
s32 character_findAnimKey(s32, Character*) {
    port_not_ported("character_findAnimKey");
    return 0;
}
void character_playAnimKey(s32, Character*) { port_not_ported("character_playAnimKey"); }
s32 character_applyShot(Character*, RayHit*, s32) {
    port_not_ported("character_applyShot");
    return 0;
}
