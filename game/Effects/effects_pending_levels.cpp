// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_levels.h"

void charShock_killCharacter(Character*) { port_not_ported("charShock_killCharacter"); }
void massfx_update(s32) { port_not_ported("massfx_update"); }
void levelRule_ownerAndCarry(Player*, s32, u32*) { port_not_ported("levelRule_ownerAndCarry"); }
void player_levelRule12(Player*, s32, u32*) { port_not_ported("player_levelRule12"); }
void levelRule26(Player*, s32, u32*) { port_not_ported("levelRule26"); }
void levelRule_twoZoneFlags(Player*, s32, u32*) { port_not_ported("levelRule_twoZoneFlags"); }
void levelRule_zoneFlag(Player*, s32, u32*) { port_not_ported("levelRule_zoneFlag"); }
