// Player services that the start points call.
#pragma once

#include "port.h"

struct Character;
struct Player;

// Puts the player's view and control state at the character's new position,
// looking from the view point.
void player_placeAt(Player* player, Character* ch, const float* viewPoint);
