// The small level-state resets of a new game, a level start and a level load.
#pragma once

#include "port.h"

enum : s32 {
    LEVEL_PROGRESS_STATE_BYTES = 16,
};

// The level's progress state (the task flag bits are its other part).
extern u8 level_progressState[LEVEL_PROGRESS_STATE_BYTES];
extern u8 level_flagByte;
extern float level_countdown;
extern u8 level_resetBytes[2];

// A new game: relocates and clears the progress block and the level's
// progress and task states.
void progress_reset();
// Level start: ends every task and empties the list, resets the switches and
// the level's countdown and bytes.
void level_resetState();
// Level load: binds the map-bound tasks of the level's keys to the current
// map, then runs the task passes for it.
void task_levelLoad();
