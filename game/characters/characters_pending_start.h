// Character services that the start points call.
#pragma once

#include "port.h"

struct Character;

// Pushes the other characters away from a character that was just put down.
void character_pushApart(Character* ch, s32 slot);
