// Game-flow values that the level's cast reads.
#pragma once

#include "port.h"

// The game mode's count of slots that play as players.
s32 mode_playerSlotCount();
// The demo byte: set while the game plays its demo.
extern u8 game_demoByte;
