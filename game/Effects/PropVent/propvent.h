// Level rule 12 (the close camera behind a Character in behaviour state 9)
// and the prop vent: a timed task that makes one of two level props puff a
// steady stream of pale smoke along a fixed line.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct CollisionNode;
struct Player;
struct Prop;
struct TimedTask;

enum : s32 {
    PROPVENT_COUNT = 2,
    PROPVENT_TASK_UPDATE = 31,
    PROPVENT_TASK_KIND = 31,
};

struct PropVentTaskData {
    u8 vent;
    u8 pad1[3];
    Prop* prop;
    CollisionNode* node;   // null: the prop lies in no node, the vent does nothing
    float accumulator;
};
static_assert(offsetof(PropVentTaskData, prop) == 4);
static_assert(sizeof(PropVentTaskData) == 16);

struct PropVentRow {
    u8 propId;
    Vec3f emit;   // prop space
    Vec3f aim;
};
extern const PropVentRow PropVentTable[PROPVENT_COUNT];

void player_levelRule12(Player* player, s32 map, u32* state);
// System 14 start 20: the vent's task, or null (no such vent or prop).
TimedTask* propvent_start(s32 vent, s32 ownerTag, s32 list);
// Task update 31.
void propvent_update(TimedTask* task);
