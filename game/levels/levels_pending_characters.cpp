// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_characters.h"

s32 level_playerSpawnByte(s32) { return port_not_ported("level_playerSpawnByte"); }
s32 level_playerWord() { return port_not_ported("level_playerWord"); }
void placement_updateForCharacter(Character*) { port_not_ported("placement_updateForCharacter"); }
void placement_applyKind8Zones(Character*) { port_not_ported("placement_applyKind8Zones"); }
