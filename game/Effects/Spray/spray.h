// The running spray: a character running fast through marked ground throws
// sprite particles from the edges of its footprint, from the back edge and
// from both sides, moving outwards and slightly up. A timed task follows the
// character and makes the particles.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct TimedTask;

enum : s32 {
    SPRAY_TASK_KIND = 67,
    SPRAY_TASK_UPDATE = 88,
    SPRAY_TASK_TIMER = 300,
};

struct SprayTaskData {
    Character* character;  // 0
    u8 id;                 // 4
    u8 spare[3];
    float accumulator;     // 8
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(SprayTaskData, accumulator) == 8);
static_assert(sizeof(SprayTaskData) == 12);

// Where one particle starts: on the back edge or one side of a 63 x 122
// footprint reaching from 31.5 behind the character, at the record's ground
// height; angle gets the byte angle it leaves at (backwards, or turned a
// quarter outwards on a side).
void spray_footPoint(const Character* character, const Character* record, const Vec3f* direction,
                     const Vec3f* side, Vec3f* point, s32* angle);

// The character effect that starts the spray (owner tag 255, list 1), and
// the start with an owner tag and list: the task follows the character;
// null when it cannot be made.
TimedTask* spray_start(Character* character);
TimedTask* spray_startWith(Character* character, s32 ownerTag, s32 list);
// Task update 88 and the message row of task kind 67; the update ends the
// task when its character goes and otherwise throws the frame's particles.
void spray_update(TimedTask* task);
void spray_emit(TimedTask* task);
void spray_onMessage(TimedTask* task, void* data, s32 message);
