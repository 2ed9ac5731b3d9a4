// The stream fountain of a level prop: a timed task (kind 13, update 17)
// throws cone bursts of droplet streams from the prop at a rate taken from a
// two-row spray table.
#pragma once

#include <cstddef>

#include "game/core/timed_task.h"
#include "port.h"

struct Prop;

enum : s32 {
    FOUNTAIN_TASK_KIND = 13,
    FOUNTAIN_TASK_UPDATE = 17,
    FOUNTAIN_SPRAY_ROWS = 2,
};

struct FountainTask {
    TimedTask task;
    Prop* prop;          // 40
    float accumulator;   // 44
    u8 sprayRow;         // 48
    u8 pad49[3];
};
static_assert(offsetof(FountainTask, prop) == 40);
static_assert(sizeof(FountainTask) == 52);

// A row of the spray table: the rates, then the row's part of the cone burst.
struct FountainSprayRow {
    float rate, randomRate;            // per frame, not scaled by time
    s32 countMin, countRange;
    float widthMin, widthRange;
    float gravityMin, gravityRange;
    float speedMin, speedRange;
    s32 pointsMin, pointsRange;
    u16 timerMin;
    s16 timerRange;
    s16 fadeStart, fadeStep;
    s16 shrinkStart;
    u8 pad54[2];
    float shrinkFactor;
};
static_assert(sizeof(FountainSprayRow) == 64);

extern const FountainSprayRow fountain_sprayTable[FOUNTAIN_SPRAY_ROWS];

// Null for a spray row of 2 or more, or when the heap refuses.
FountainTask* fountain_startForProp(Prop* prop, s32 sprayRow);
void fountain_taskUpdate(TimedTask* task);
