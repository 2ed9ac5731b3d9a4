// The cutscene fire: a cutscene event that starts a character flame thrower
// and, in its first variant, a fire at a fixed point of the level that burns
// for 30 frames and throws sparks.
#pragma once

#include "port.h"

struct Character;
struct TimedTask;

enum : s32 {
    CUTSCENEFLAME_TASK_UPDATE = 0,
    CUTSCENEFLAME_FRAMES = 30,
};

// Variant 0: flame thrower row 1 and the fire; 1: flame thrower row 2 only;
// any other variant: nothing.
void cutsceneflame_start(Character* ch, s32 variant, s32 ownerTag);
// Task update 0: a few more fire bursts each frame.
void cutsceneflame_update(TimedTask* task);
