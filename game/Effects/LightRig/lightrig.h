// The rotating light rig: a task that owns six light effects and puts each
// where one of six rays from a turning star meets the world, brighter the
// further its ray travels. A placement switches it on and off by message.
#pragma once

#include <cstddef>

#include "game/Effects/light_effect.h"
#include "port.h"

struct TimedTask;

enum : s32 {
    LIGHTRIG_LIGHTS = 6,
    LIGHTRIG_UPDATE = 46,     // timed-task update handler
    LIGHTRIG_TASK_KIND = 41,
    LIGHTRIG_MSG_ON = 48,
    LIGHTRIG_MSG_OFF = 49,
    LIGHTRIG_MSG_SPIN = 50,
    LIGHTRIG_MSG_STOP_TURNING = 78,
    LIGHTRIG_MSG_END = 79,
};

struct LightRigTaskData {
    float origin[3];
    float angles[3];  // degrees
    float spin[3];    // degrees per unit of frame time
    LightEffect* lights[LIGHTRIG_LIGHTS];  // null when missing
    float intensityFactor;                 // intensity per unit of ray length
    const void* placement;                 // the key of the on and off messages
    u8 running;                            // bit 0: on
    u8 spare[3];
};
static_assert(sizeof(LightRigTaskData) == 72);
static_assert(offsetof(LightRigTaskData, lights) == 36);
static_assert(offsetof(LightRigTaskData, placement) == 64);

extern const float LightRigDirections[LIGHTRIG_LIGHTS][3];

void lightrig_update(TimedTask* task);
void lightrig_sweep(TimedTask* task);
void lightrig_onMessage(TimedTask* task, void* data, s32 message);
void lightrig_kill(TimedTask* task);
void lightrig_delete(TimedTask* task);
