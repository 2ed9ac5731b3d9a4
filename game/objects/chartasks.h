// Timed tasks bound to one character: a joint that trails sprite particles,
// footfall spray on one kind of ground, and a colour tint held on the
// character. Each keeps the character and its id byte at the start of its
// data and ends itself once the record is free or holds another character.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;
struct Particle;

enum : s32 {
    JOINT_TRAIL_UPDATE = 29,  // task update handlers and task kinds
    JOINT_TRAIL_TASK_KIND = 29,
    FOOTFALL_UPDATE = 56,
    FOOTFALL_TASK_KIND = 40,
    TINT_UPDATE = 93,
    TINT_TASK_KIND = 69,
};

// The head of every task of this file.
struct CharTaskHead {
    Character* character;
    u8 characterId;
};

struct JointTrailTask {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 pad5[3];
    Vec3f offset;          // 8: in the joint's space
    u32 jointOffset;       // 20: joint index x 64, a byte offset into the joint matrices
    float accumulator;     // 24
    float rateBase;        // 28: per unit of frame time
    float rateRange;       // 32
    GroundHit ground;      // 36
    float gravityBase;     // 72
    float gravityRange;    // 76
    s16 lifeBase;          // 80
    s16 lifeRange;         // 82
    u8 alphaBase;          // 84
    u8 alphaRange;         // 85
    u8 pad86[2];
    float sizeBase;        // 88
    float sizeRange;       // 92
    float groundChance;    // 96
    u8 picker;             // 100
    u8 pad101[3];
};
static_assert(offsetof(JointTrailTask, jointOffset) == 20);
static_assert(offsetof(JointTrailTask, ground) == 36);
static_assert(offsetof(JointTrailTask, lifeBase) == 80);
static_assert(offsetof(JointTrailTask, sizeBase) == 88);
static_assert(offsetof(JointTrailTask, picker) == 100);
static_assert(sizeof(JointTrailTask) == 104);

struct FootfallTask {
    Character* character;
    u8 characterId;
    u8 pad5[3];
    float accumulator;
};
static_assert(sizeof(FootfallTask) == 12);

struct TintTask {
    Character* character;  // 0
    u8 characterId;        // 4
    u8 red, green, blue;   // 5
    u8 tintA, tintB;       // 8
    u8 pad10[2];
};
static_assert(offsetof(TintTask, red) == 5);
static_assert(sizeof(TintTask) == 12);

// The sprite particles of a joint trail.
struct JointTrailSpawn {
    float gravity;
    s16 life;
    u8 alpha;
    float size;
    float level;           // the splash level below the source
    const s16* triangle;   // the ground triangle under the source (nine s16)
    u8 picker;
};

TimedTask* fxtask_jointTrail(Character* ch, const Vec3f* offset, s32 joint, s32 timer, float rateBase,
                             float rateRange, float gravityBase, float gravityRange, s32 lifeBase, s32 lifeRange,
                             s32 alphaBase, s32 alphaRange, float sizeBase, float sizeRange, float groundChance,
                             s32 picker, s32 ownerTag, s32 list);
// A joint trail with the parameter row of the character's kind; other kinds
// and a null character start nothing.
TimedTask* burst_fxSpritesForCharacter(Character* ch, s32 timer, s32 ownerTag, s32 list);
Particle* fxtask_jointTrailParticle(const Vec3f* point, const Vec3f* velocity, const JointTrailSpawn* spawn,
                                    s32 ownerTag, s32 list);
TimedTask* fxtask_startKind56(Character* ch, s32 ownerTag, s32 list);
TimedTask* fxtask_tint(Character* ch, s32 red, s32 green, s32 blue, s32 tintA, s32 tintB, s32 timer, s32 ownerTag,
                       s32 list);
void fxtask_greenTint(Character* ch, s32 ownerTag, s32 list);

void fxtask_jointTrailUpdate(TimedTask* task);
void fxtask_footfallUpdate(TimedTask* task);
void fxtask_tintUpdate(TimedTask* task);
// Task kinds 29 and 69: messages 0 and 45 about the task's character.
void fxtask_characterRefMessage(TimedTask* task, void* data, s32 message);
// Task kind 40: messages 0, 3 and 47 about its character end it; 45 swaps it.
void fxtask_footfallOnMessage(TimedTask* task, void* data, s32 message);
