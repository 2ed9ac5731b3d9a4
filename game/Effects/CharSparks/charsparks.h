// The character sparks: a character effect that tints its character white
// and throws sparks off it (arcs from its effect point to what they hit, and
// spark flashes at that point) while its task lives (task kind 35, update
// 36). Each task holds one user of effect asset 6 for its whole life.
#pragma once

#include <cstddef>

#include "port.h"

struct Character;
struct TimedTask;

enum : s32 {
    CHARSPARKS_TASK_KIND = 35,
    CHARSPARKS_UPDATE = 36,
    CHARSPARKS_ASSET = 6,
    CHARSPARKS_ENDLESS = -1,   // the duration that never runs out (300 ticks, not counted)
};

struct SparksTaskData {
    Character* character;      // 0
    u8 id;                     // 4: the character's id byte
    u8 spare[3];               // 5
    float sparkAccumulator;    // 8
    float launchAccumulator;   // 12
};
static_assert(offsetof(SparksTaskData, sparkAccumulator) == 8);
static_assert(sizeof(SparksTaskData) == 16);

// Null for a null character or when no task can be made.
TimedTask* charsparks_start(Character* ch, s32 duration, s32 ownerTag, s32 list);
void charsparks_update(TimedTask* task);
void charsparks_kill(TimedTask* task);
void charsparks_delete(TimedTask* task);
// Message 0 ends the task for its character or id byte; 45 swaps it.
void charsparks_onMessage(TimedTask* task, void* data, s32 message);
