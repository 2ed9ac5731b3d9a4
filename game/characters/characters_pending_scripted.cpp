// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_scripted.h"

void character_applyFlagRequests(Character*) { port_not_ported("character_applyFlagRequests"); }
s32 character_disposeCorpseWhenDue(Character*) {
    port_not_ported("character_disposeCorpseWhenDue");
    return 0;
}
void character_touchPlayers(Character*) { port_not_ported("character_touchPlayers"); }
