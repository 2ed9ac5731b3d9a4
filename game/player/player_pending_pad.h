// Player services that the rumble code calls.
#pragma once

#include "port.h"

// The address of player n's position (three floats).
float* player_getPosition(s32 player);
