// Character services that the effect kinds call.
#pragma once

#include "port.h"

// Plays a random impact sound of the kind at a position.
void character_playImpactSound(s32 kind, s32 flag, s32 x, s32 y, s32 z);
