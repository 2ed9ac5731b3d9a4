// Player services that the characters' slots and spawning call.
#pragma once

#include "game/player/action_entries.h"
#include "port.h"

struct CharacterBrain;

// Points player n's behaviour-record link at a behaviour record.
void player_linkBrain(s32 player, CharacterBrain* brain);

// The Player record's bounds height and radius (the size of class 45).
void player_bounds(const u8* player, float* height, float* radius);
// The Player record's wide-bounds value: non-zero widens a humanoid to 120.
s32 player_wideBounds(const u8* player);
