// Level services of modules still to come that the placements and the level
// set-up call.
#pragma once

#include "port.h"

struct Placement;

void objClass6_fromPlacement(Placement* p);
struct Player;
// The player's falling screen streaks: a task that keeps spawning thin
// splats down the player's view until the view's layers are removed.
void screenStreaks_start(Player* player, s32 owner, s32 list);
