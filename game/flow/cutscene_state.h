// The cutscene player's state byte that the game's scheduler reads: 1 while
// a cutscene runs on the player's first track.
#pragma once

#include "port.h"

extern u8 cutscene_running;
