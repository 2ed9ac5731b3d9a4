// The collision cylinder of a character (a height and two radii) by class and
// kind, and its copy in the player brains.
#pragma once

#include "port.h"

struct Character;

// Height, radius and side radius; any pointer may be null.
void character_getBounds(Character* ch, s16* height, s16* radius, s16* sideRadius);
// Copies the bounds of each player character with a brain into the brain.
void character_refreshPlayerBounds();
