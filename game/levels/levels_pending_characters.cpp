// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_characters.h"

void attach_freeAllOf(Character*) { port_not_ported("attach_freeAllOf"); }
void attach_swapOwners(s32, s32) { port_not_ported("attach_swapOwners"); }
void attach_create(Character*, s32, s32, s32, s32, s32, s32, s32, s32, const u8*, s32, s32, s32) {
    port_not_ported("attach_create");
}
void attach_removeAllById(Character*, s32) { port_not_ported("attach_removeAllById"); }
s32 level_playerSpawnByte(s32) { return port_not_ported("level_playerSpawnByte"); }
s32 level_playerWord() { return port_not_ported("level_playerWord"); }
void placement_updateForCharacter(Character*) { port_not_ported("placement_updateForCharacter"); }
void placement_applyKind8Zones(Character*) { port_not_ported("placement_applyKind8Zones"); }

#include "port_ram.h"

GAME_BSS2 void* attach_listHead;
const void* attach_getMatrices(const void*) {
    port_not_ported("attach_getMatrices");
    return nullptr;
}
