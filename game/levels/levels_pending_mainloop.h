// Level services that the main loop and the frame submission call.
#pragma once

#include "game/levels/player_stats.h"
#include "port.h"

// The microcode byte of the current level's descriptor.
u8 level_microcodeByte();
