// Character services that the beams call.
#pragma once

#include "port.h"

struct Character;

// The character's bounding heights and radius.
void character_getBounds(Character* ch, float* bottom, float* top, float* radius);
// The character's collision cylinder: height, radius and side radius; any
// pointer may be null.
void character_getBounds(Character* ch, s16* height, s16* radius, s16* sideRadius);
