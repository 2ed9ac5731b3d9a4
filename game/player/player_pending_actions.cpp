// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_actions.h"

void player_setPendingEvent(Player*, s32) { port_not_ported("player_setPendingEvent"); }
void action_setCarriedScript() { port_not_ported("action_setCarriedScript"); }
void action_releaseCarried() { port_not_ported("action_releaseCarried"); }
Character* character_spawnMissile(s32, s32, const float*, s32, float, float, float, float, s32, float, s32) {
    port_not_ported("character_spawnMissile");
    return nullptr;
}
void action_spawnFromRecord() { port_not_ported("action_spawnFromRecord"); }
