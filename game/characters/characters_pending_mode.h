// Character services that the game modes call.
#pragma once

#include "port.h"

struct Character;

// Exchanges the Character records of slots a and b and repairs their links.
void character_swapSlots(Character* a, Character* b);
