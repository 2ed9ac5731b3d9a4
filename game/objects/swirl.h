// Swirling debris: model particles that circle a line drawn behind the
// player, fading in with their distance from the player and carrying a
// proximity sound, and the timed task (update 86) that keeps launching them
// from a set of models.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct ModelParticle;
struct Player;
struct TimedTask;

enum : s32 {
    SWIRL_MOTION = 22,
    SWIRL_BEHAVIOUR = 7,
    SWIRL_HANDLER_SET = 8,
    SWIRL_TASK_UPDATE = 86,
    SWIRL_MSG_FREEZE = 78,
    SWIRL_MSG_KILL = 79,
    SWIRL_MODEL_SETS = 2,
    SWIRL_PRE_HOOKS = 1,
};

enum : u8 {
    SWIRL_FADE = 0x1,          // alpha follows the distance from player 0
    SWIRL_SOUND = 0x2,         // the proximity sound
    SWIRL_SOUND_FROZEN = 0x4,
};

// A piece's 40 extra bytes.
struct SwirlPiece {
    float timer;       // 0: units of frame time left
    float track[3];    // 4: the point moving along the line
    float angle;       // 16: radians
    float angleSpeed;  // 20: radians per unit of frame time
    float planeCos;    // 24
    float planeSin;    // 28
    float radius;      // 32
    u8 state;          // 36: SWIRL_*
    u8 pad37[3];
};
static_assert(offsetof(SwirlPiece, angle) == 16);
static_assert(offsetof(SwirlPiece, state) == 36);
static_assert(sizeof(SwirlPiece) == 40);

// The task's 12 bytes.
struct SwirlTaskData {
    Player* owner;      // 0
    float accumulator;  // 4
    s8 preHook;         // 8: -1 none
    u8 modelSet;        // 9
    u8 pad10[2];
};
static_assert(offsetof(SwirlTaskData, preHook) == 8);
static_assert(sizeof(SwirlTaskData) == 12);

// A model set: the models and their size factors.
struct SwirlModelSet {
    s32 count;
    u8 models[16];
    float factors[16];
};
extern const SwirlModelSet swirl_modelSets[SWIRL_MODEL_SETS];

typedef s32 (*SwirlPreHook)(TimedTask* task);
extern const SwirlPreHook swirl_preHooks[SWIRL_PRE_HOOKS];

// One piece from the centre toward the target; nothing when they coincide.
// The timer is the distance times timeFactor; fade sets SWIRL_FADE and a
// sound id sets SWIRL_SOUND.
ModelParticle* swirl_spawn(const Vec3f* centre, const Vec3f* target, s32 model, s32 fade, float speed,
                           float timeFactor, float size, s32 soundId, s32 ownerTag, s32 list);
s32 swirl_motion(ModelParticle* p);
s32 swirl_behaviour(ModelParticle* p);
void swirl_onMessage(ModelParticle* p, void* data, s32 message);

TimedTask* swirl_startTask(Player* owner, s32 hookIndex, s32 modelSet, s32 ownerTag, s32 list);
void swirl_update(TimedTask* task);
