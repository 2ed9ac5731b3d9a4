// Level services that the main loop and the frame submission call.
#pragma once

#include "port.h"

// Clears the 524-byte player block before a level start.
void player_clearBlock();
// The microcode byte of the current level's descriptor.
u8 level_microcodeByte();
