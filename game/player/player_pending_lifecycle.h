// Player services that the level lifecycle calls.
#pragma once

#include "port.h"
#include "game/player/player_pending_draw.h"

void player_updateAll();
#include "game/player/player_setup.h"

// One player's set-up at level load (the record cleared first).
void player_init(u8* player, s32 n, s32 level, s32 option);
