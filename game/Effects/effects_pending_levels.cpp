// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_levels.h"

#include "port_ram.h"

// Written by the aiming code of the players' weapons.
GAME_BSS2 PlayerAimResult fx_playerAimResults[4];

void charShock_killCharacter(Character*) { port_not_ported("charShock_killCharacter"); }
void levelRule26(Player*, s32, u32*) { port_not_ported("levelRule26"); }
void spritefx_plantBurst(s32, s32, s32, s32, s32, s32, s32) { port_not_ported("spritefx_plantBurst"); }
