// Level services that the save slots call: player 0's statistics and the
// reset of the game's progress (level_resets.h).
#pragma once

#include "game/levels/level_resets.h"
#include "game/levels/player_stats.h"
#include "port.h"

enum : s32 {
    PLAYER_STAT_SAVED_READ = 6,   // player_getStat kind: the word at 12 of the record
    PLAYER_STAT_SAVED_WRITE = 9,  // player_setStat kind: the same word
};

