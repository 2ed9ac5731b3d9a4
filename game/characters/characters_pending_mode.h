// Character services that the game modes call.
#pragma once

#include "port.h"

// Exchanges the Character records of slots a and b and repairs their links.
void character_swapSlots(s32 a, s32 b);
