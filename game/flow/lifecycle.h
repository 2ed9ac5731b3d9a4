// The level lifecycle and frame-time variables that every module reads.
#pragma once

#include "port.h"

extern u32 game_currentMap;   // map id of the loaded level (the front end is map 5)
extern u8 game_multiplayer;   // 1 on the multiplayer maps
extern float game_frameTime;  // this frame's time in 30 Hz frames
