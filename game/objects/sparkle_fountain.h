// Sparkle fountains: timed tasks that emit sparkle sprites (kind-5 world
// sprites) around a centre every frame. A sparkle fades in and grows to its
// peak size S over its first half life, then fades out; between, a variant-1
// sparkle flies from the centre to a random point within the radius, a
// variant-2 one shows at that point and shrinks again, and a variant-3 one
// keeps swelling, is tinted down to black and drops. Variants 2 and 3 start
// from the expiry of a waiting task, so an effect can wait, then sparkle.
//
// A sparkle's schedule is kept behind its sprite as s16 fields computed once
// from its life T (Q = T >> 2, H = T >> 1), in integer steps; a step whose
// divisor is 0 is 0.
#pragma once

#include <cstddef>

#include "port.h"

struct ObjectHeader;
struct SpriteInfo;
struct TimedTask;

enum : s32 {
    FOUNTAIN_UPDATE_A = 2,
    FOUNTAIN_UPDATE_B = 3,
    FOUNTAIN_UPDATE_C = 4,
    FOUNTAIN_EXPIRY_B = 3,
    FOUNTAIN_EXPIRY_C = 4,
    SPARKLE_HOOK_A = 16,
    SPARKLE_HOOK_B = 17,
    SPARKLE_HOOK_C = 18,
    SPARKLE_HOOK_D = 19,
};

// The data of a fountain task (variants 1 and 2 end before the swell pair).
struct FountainTaskData {
    float centre[3];    // 0
    float radius;       // 12
    float accumulator;  // 16
    float rate;         // 20: sparkles per unit of frame time
    u16 speedMin;       // 24: animation speed = min + r mod (range + 1)
    s16 speedRange;
    u16 sizeMin;        // 28: peak size
    s16 sizeRange;
    u16 swellMin;       // 32: variant 3, swell per tick
    s16 swellRange;
};
static_assert(offsetof(FountainTaskData, rate) == 20);
static_assert(offsetof(FountainTaskData, swellMin) == 32);
static_assert(sizeof(FountainTaskData) == 36);

// The data of the waiting task whose expiry starts a fountain.
struct FountainWaitData {
    float centre[3];    // 0
    float radius;       // 12
    float rate;         // 16
    s16 duration;       // 20: the fountain's timer
    u16 speedMin;       // 22
    s16 speedRange;
    u16 sizeMin;        // 26
    s16 sizeRange;
    u16 swellMin;       // 30: variant 3
    s16 swellRange;
    u8 pad34[2];
};
static_assert(offsetof(FountainWaitData, duration) == 20);
static_assert(offsetof(FountainWaitData, swellMin) == 30);

// The schedules behind the sprites, one per variant (all s16).
struct SparkleDataA {
    s16 fadeInStep, fadeInStart, fadeInEnd;
    s16 growStep, growStart, growEnd;
    s16 moveEnd;
    s16 velocity[3];      // 8.8 units per tick: the integer parts
    s16 velocityFrac[3];  // and the fractions (low 8 bits)
    s16 fadeOutStart, fadeOutStep;
    s16 shrinkStart, shrinkStep;
};
static_assert(sizeof(SparkleDataA) == 34);
struct SparkleDataB {
    s16 fadeInStep, fadeInStart, fadeInEnd;
    s16 growStep, growStart, growEnd;
    s16 fadeOutStart, fadeOutStep;
    s16 shrinkStart, shrinkStep;
};
static_assert(sizeof(SparkleDataB) == 20);
struct SparkleDataC {
    s16 fadeInStep, fadeInStart, fadeInEnd;
    s16 growStep, growStart, growEnd;
    s16 tintStart, tintStep;
    s16 fadeOutStart, fadeOutStep;
    s16 swellStart, swellStep;
    s16 dropStart, dropGravity;
};
static_assert(sizeof(SparkleDataC) == 28);

// The one-frame sparkle image of the game's data; sparkles are left out
// while it is not set.
extern const SpriteInfo* sparkle_image;

// Task update handlers 2, 3 and 4 and expiry handlers 3 and 4.
void fountain_updateA(TimedTask* task);
void fountain_updateB(TimedTask* task);
void fountain_updateC(TimedTask* task);
void fountain_startB(TimedTask* waiting);
void fountain_startC(TimedTask* waiting);

// Kind-5 sprite hooks 16 to 19.
void sparkle_hookA(ObjectHeader* sprite);
void sparkle_hookB(ObjectHeader* sprite);
void sparkle_hookC(ObjectHeader* sprite);
void sparkle_hookD(ObjectHeader* sprite);
