// Character services that the effect kinds call.
#pragma once

#include "port.h"

// Plays a random impact sound of the kind at a position.
void character_playImpactSound(s32 kind, s32 flag, s32 x, s32 y, s32 z);

struct Character;
// The character's tint colours (environment and primitive, rgba each) and
// its tint flag.
s32 character_getTintColours(Character* ch, u8* colourA, u8* colourB);
