// Character services that the beams call.
#pragma once

#include "port.h"

struct Character;

// The character's bounding heights and radius.
void character_getBounds(Character* ch, float* bottom, float* top, float* radius);
