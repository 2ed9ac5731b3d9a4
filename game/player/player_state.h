// The player records as the engine core reads them: the record array, the
// view matrices of the two frame parities, and the view-shake kind's update.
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
// Per view, the angle offsets of its shakes in degrees (pitch, heading,
// roll), which the view-shake update writes.
extern float player_viewShakeAngles[4][3];

static inline u8* player_record(s32 n) { return playerRecords + n * PLAYER_RECORD_SIZE; }

// The update slot of object kind 57 (view shakes).
void player_updateViewShake(ObjectHeader* inst, ObjectHeader* next);
