// Per player what the aiming code found along the player's aim: the heading and pitch keys it was computed for, the
// ricochet chance in percent, the point hit and the surface's normal there.

#include "game/Effects/PlayerAim/aim_results.h"

#include "port_ram.h"

// Written by the aiming code of the players' weapons.
GAME_BSS2 PlayerAimResult fx_playerAimResults[4];
