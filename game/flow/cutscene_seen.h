// The cutscene player's seen bits, which outlive levels and are saved with
// the game: cutscene n of map m has been seen when bit (n mod 64) of map m's
// mask is set.
#pragma once

#include "port.h"

enum : s32 {
    CUTSCENE_SEEN_MAPS = 69,  // maps 0 to 68
};

extern u64 cutscene_seenMasks[CUTSCENE_SEEN_MAPS];
