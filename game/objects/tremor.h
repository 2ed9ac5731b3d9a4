// Tremors: a task that shakes the level now and then (views, pads, two
// rumbling sounds, message 27 to the model particles) and, on levels with
// tremor zones, starts dust and small rocks falling from the zones near the
// current player. Everything lives in timed tasks.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct TremorZone;

enum : s32 {
    TREMOR_DUST_FALL_UPDATE = 51,  // task update handlers
    TREMOR_DUST_BURST_UPDATE = 52,
    TREMOR_UPDATE = 53,
    TREMOR_DEBRIS_FALL_UPDATE = 54,
    TREMOR_DEBRIS_BURST_UPDATE = 55,
    TREMOR_TASK_KIND = 0,
    TREMOR_MESSAGE = 27,           // to the model particles
};

// The tremor task's data: the time to the next tremor (frame-time units).
struct TremorTask {
    float countdown;
};

// A falling task's data (dust and debris).
struct TremorFall {
    float rateBase;
    float rateRange;
    float accumulator;
};
static_assert(sizeof(TremorFall) == 12);

// A burst task's data; the debris burst adds a ground record whose first
// 28 bytes each rock takes as its extra bytes.
struct TremorBurst {
    Vec3f point;        // 0
    float rateBase;     // 12
    float rateRange;    // 16
    float accumulator;  // 20
};
static_assert(sizeof(TremorBurst) == 24);
struct TremorDebrisBurst {
    TremorBurst burst;  // 0
    GroundHit ground;   // 24
};
static_assert(offsetof(TremorDebrisBurst, ground) == 24);
static_assert(sizeof(TremorDebrisBurst) == 60);

void fxtask_startTremor();
void fxtask_tremorStep();
void fxtask_startDustFall();
void fxtask_startDebrisFall();
// The zone a fraction of the weight sum falls in, walking the list; a
// fraction past the end through rounding takes the last zone. Null for an
// empty list.
TremorZone* fxtask_pickTremorZone(TremorZone* list, float fraction);

void fxtask_tremorUpdate(TimedTask* task);
void fxtask_dustFallUpdate(TimedTask* task);
void fxtask_dustBurstUpdate(TimedTask* task);
void fxtask_debrisFallUpdate(TimedTask* task);
void fxtask_debrisBurstUpdate(TimedTask* task);
