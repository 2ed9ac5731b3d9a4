// Two-handed gunfire and the machine-gun sweep. A gunfire task keeps a
// character shooting from alternate hands while it plays one animation; the
// target, when it is a player, gets a view shake for as long as the task
// lives and a rumble every 250 ticks. A sweep task fires shots from a fixed
// muzzle along a direction that sways by two sines.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;

enum : s32 {
    GUNFIRE_TASK_KIND = 37,
    GUNFIRE_TASK_UPDATE = 39,
    GUNFIRE_TASK_TIMER = 300,
    GUNFIRE_TASK_LIST = 1,
    GUNFIRE_RUMBLE_INTERVAL = 250,
    GUNFIRE_NO_VIEW = -1,
    SWEEP_TASK_UPDATE = 43,
};

// The gunfire task's data (32 bytes). The target's view shake is the task's
// first attached block, which task kind 37's kill and delete end.
struct GunfireTask {
    Character* shooter;  // 0
    Character* target;   // 4: null none
    float fireTimer;     // 8: frame time until the next shot
    u8 hand;             // 12: 0 or 1, alternates
    u8 shooterId;        // 13
    s16 rumbleTimer;     // 14: ticks
    s8 rumbleView;       // 16: -1 none
    u8 targetId;         // 17
    u8 animation;        // 18: the high byte of the shooter's animation
    u8 pad19[13];
};
static_assert(offsetof(GunfireTask, fireTimer) == 8);
static_assert(offsetof(GunfireTask, hand) == 12);
static_assert(offsetof(GunfireTask, rumbleTimer) == 14);
static_assert(offsetof(GunfireTask, animation) == 18);
static_assert(sizeof(GunfireTask) == 32);

// The sweep task's data (68 bytes).
struct SweepTask {
    float yaw, pitch;                     // 0: radians
    Vec3f muzzle;                         // 8
    float shotSpeed, inverseSpeed;        // 20
    float maxTime;                        // 28
    float yawAmplitude, pitchAmplitude;   // 32
    float yawPhase, pitchPhase;           // 40: radians
    float yawRate, pitchRate;             // 48
    float carry;                          // 56
    float rate;                           // 60: shots per unit of frame time
    float accumulator;                    // 64
};
static_assert(offsetof(SweepTask, muzzle) == 8);
static_assert(offsetof(SweepTask, inverseSpeed) == 24);
static_assert(offsetof(SweepTask, yawPhase) == 40);
static_assert(offsetof(SweepTask, rate) == 60);
static_assert(sizeof(SweepTask) == 68);

// Starts the gunfire of a shooter (at target, or null); the first shot comes
// after firstDelay units of frame time. animation: the high byte of the
// shooter's animation during which it fires.
void fxtask_characterKind39(Character* shooter, Character* target, s32 firstDelay, s32 animation);
// One shot with its muzzle effects from hand 0 or 1; nothing for other hands
// or a null shooter.
void gunfire_muzzle(Character* shooter, s32 hand, s32 ownerTag, s32 list);

// A hand's muzzle: its joint, the muzzle point on the joint and in the world,
// and the shot's direction.
struct GunfireMuzzle {
    s32 joint;
    Vec3f local;
    Vec3f world;
    Vec3f direction;
};
// False when the muzzle cannot be found.
bool gunfire_muzzlePoints(Character* shooter, s32 hand, bool aiming, GunfireMuzzle* out);

// Task update 39, task kind 37's message handler, task update 43.
void gunfire_updateTask(TimedTask* task);
void gunfire_onMessage(TimedTask* task, void* data, s32 message);
void sweep_updateTask(TimedTask* task);

// Task kind 37's kill and delete: the object the task holds ends with it.
void fxtask_releaseObject(TimedTask* task);
void fxtask_killWithObject(TimedTask* task);
void fxtask_deleteWithObject(TimedTask* task);
