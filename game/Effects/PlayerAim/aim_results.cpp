#include "game/Effects/PlayerAim/aim_results.h"

#include "port_ram.h"

// Written by the aiming code of the players' weapons.
GAME_BSS2 PlayerAimResult fx_playerAimResults[4];
