// Character services the zone passes call.
#pragma once

#include "port.h"

struct Character;

// The two shadow masks of the zones (bit n = character slot n, slots 0..7).
extern u8 shadow_zoneMasks[2];
// Kills a player Character with death kind 9, a death sound and a fade.
void character_killPlayerCharacter(Character* ch);
#include "game/characters/character_reflections.h"

