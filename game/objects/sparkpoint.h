// The spark-point task (task update 7): at random intervals it throws a
// spark at a random entry of the level's spark-point table: a burst of
// streaks, a flash particle and a short light. An entry with a coordinate of
// exactly 0 is empty.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

enum : s32 {
    SPARKPOINT_UPDATE = 7,
    SPARKPOINT_COUNT = 30,
};

struct SparkPointData {
    u16 baseDelay;
    s16 delayRange;
    s16 countdown;
};
static_assert(sizeof(SparkPointData) == 6);

// Filled by the level set-up.
extern float level_sparkPoints[SPARKPOINT_COUNT][3];

void sparkpoint_taskUpdate(TimedTask* task);
void sparkpoint_spawn(const Vec3f* point, s32 ownerTag);
