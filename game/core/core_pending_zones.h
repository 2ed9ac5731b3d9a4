// Engine-core data the zone passes write.
#pragma once

#include "port.h"

// Three bytes per player: the view-colour pass moves the player's colours
// toward them for one frame (first byte non-zero) and then clears them.
extern u8 player_tintTarget[4][3];
