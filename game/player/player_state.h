// The player records as the engine core reads them: the record array and the
// view matrices of the two frame parities.
#pragma once

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

enum : u32 {
    PLAYER_RECORD_SIZE = 2464,
    PLAYER_VIEW_ANGLE = 928,     // float: the angle the draw passes turn sprites by
    PLAYER_COLOUR_FLAGS = 1520,  // u32: bit 0 pulses the view's colours
};

// One record per player (PLAYER_RECORD_SIZE bytes each), in one heap block.
extern u8* playerRecords;
// The view matrices, one per player, for frame parity 0 (A) and 1 (B).
extern FixedMatrix* playerMatrixA;
extern FixedMatrix* playerMatrixB;

static inline u8* player_record(s32 n) { return playerRecords + n * PLAYER_RECORD_SIZE; }
