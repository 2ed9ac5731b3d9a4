// Character services that the effect kinds call.
#pragma once

#include "port.h"

struct Character;
// The character's tint colours (environment and primitive, rgba each) and
// its tint flag.
s32 character_getTintColours(Character* ch, u8* colourA, u8* colourB);
// Sets the turn of one joint of the character's animation state.
void character_setJointTurn(Character* ch, s32 joint, s32 value, s32 axisWord, s32 a, s32 b, s32 c);
