// The joint-pair emitter (object kind 41): it follows two points fixed to one
// joint of a character, spawns in phases with pauses between them and hands
// every spawn both points and their velocities. Its creators fill the
// parameter record; the restart and spawn hooks read the emitter.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/core/object.h"
#include "port.h"

struct Character;

enum : u8 {
    JOINT_PAIR_TIMED = 2,  // the lifetime counts down
};

// Copied whole into the emitter.
struct JointPairParams {
    u8 followedId;          // 0: the character's id byte
    u8 pad1[3];
    Character* character;   // 4
    u8 joint;               // 8
    u8 pad9[3];
    Vec3f pointA;           // 12: joint-local
    Vec3f pointB;           // 24
    u8 flags;               // 36: JOINT_PAIR_*
    u8 pad37;
    s16 period;             // 38: ticks of a spawning phase
    s16 pause;              // 40: ticks of the pause after it
    s16 lifetime;           // 42
    u16 sound;              // 44: stopped with the emitter, 0 none
    s8 restartHook;         // 46: -1 none
    s8 spawnHook;           // 47
    s8 rateHook;            // 48
    u8 pad49[3];
    float rate;             // 52: spawns per unit of frame time
    u8 jointPairClass;      // 56: kill and delete row
    s8 behaviourHook;       // 57: -1 none
    u8 pad58[2];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(JointPairParams, pointA) == 12);
static_assert(offsetof(JointPairParams, flags) == 36);
static_assert(offsetof(JointPairParams, sound) == 44);
static_assert(offsetof(JointPairParams, restartHook) == 46);
static_assert(offsetof(JointPairParams, rate) == 52);
static_assert(offsetof(JointPairParams, behaviourHook) == 57);
static_assert(sizeof(JointPairParams) == 60);

struct JointPairEmitter {
    ObjectHeader head;
    u32 state;              // 16: bit 0 following
    u32 word20;
    JointPairParams p;      // 24
    s16 phaseTimer;         // 84
    u16 pad86;
    Vec3f currentA;         // 88: world space
    Vec3f currentB;         // 100
    float accumulator;      // 112
    float hookValue;        // 116: written by the restart and rate hooks, read by the spawn hooks
    float timeCarry;        // 120
    u8 extra[4];            // 124: the creator's own bytes begin here
};
static_assert(offsetof(JointPairEmitter, p) == 24);
static_assert(offsetof(JointPairEmitter, currentA) == 88);
static_assert(offsetof(JointPairEmitter, hookValue) == 116);
static_assert(offsetof(JointPairEmitter, extra) == 124);
