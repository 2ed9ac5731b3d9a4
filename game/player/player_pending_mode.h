// Player services that the game modes call.
#pragma once

#include "port.h"

struct Character;

// Copies the character's position and heading into the player record.
void player_syncFromCharacter(u8* player, Character* ch);
