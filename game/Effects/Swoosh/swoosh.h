// The joint swoosh group: a glowing camera-facing strip left behind one joint
// of a character as it moves (particle-system class 8, motion, behaviour and
// draw 6), with a light, a spark emitter on the joint (emitter spawn kind 1),
// a task that keeps puffing particles from the joint (task kind 1, update 5)
// and a sound. When the joint cannot be read the swoosh ends and a waiting
// task (kind 5, update 10) makes a new one from the same parameters as soon
// as it can.
#pragma once

#include <cstddef>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/core/math_vec.h"
#include "game/core/timed_task.h"
#include "port.h"

struct Character;
struct Particle;

enum : s32 {
    SWOOSH_CLASS = 8,
    SWOOSH_HANDLERS = 6,
    SWOOSH_CAPACITY = 50,
    SWOOSH_POINT_SIZE = 24,
    SWOOSH_DATA_SIZE = 80,
    SWOOSH_WAIT_KIND = 5,
    SWOOSH_WAIT_UPDATE = 10,
    PUFFER_KIND = 1,
    PUFFER_UPDATE = 5,
    SWOOSH_SPARK_SPAWN = 1,
};

enum : u8 {
    SWOOSH_ENDED = 0x01,
    SWOOSH_TAIL_RAMP = 0x02,
    SWOOSH_HEAD_RAMP = 0x04,
};

enum : u16 {
    SWOOSH_HEAD_IS_SOURCE = 0x02,
    SWOOSH_JOINT_READ = 0x04,
};

struct SwooshParams {
    Character* character;   // 0
    u8 characterId;         // 4
    u8 joint;               // 5
    u8 pad6[2];
    Vec3f offset;           // 8: in the joint's frame
    float density;          // 20: points per unit of travel
    s16 startLife;          // 24
    s16 startDelay;         // 26: ticks before the life value falls
    s16 decay;              // 28: per tick
    u8 pad30[2];
    float startWidth;       // 32
    float growth;           // 36: per unit of frame time
    u8 textureStep;         // 40
    u8 textureStepRange;    // 41
    u8 scrollPerTick;       // 42
    u8 tailRampLength;      // 43
    u8 tailRampStep;        // 44
    u8 headRampLength;      // 45
    u8 headRampStep;        // 46
    u8 pad47;
};
static_assert(offsetof(SwooshParams, density) == 20);
static_assert(offsetof(SwooshParams, startWidth) == 32);
static_assert(offsetof(SwooshParams, textureStep) == 40);
static_assert(sizeof(SwooshParams) == 48);

struct SwooshData {
    SwooshParams params;    // 0
    u8 flags;               // 48: SWOOSH_ENDED, _TAIL_RAMP, _HEAD_RAMP
    u8 pad49[3];
    Vec3f last;             // 52: the last emitted point
    float accumulator;      // 64
    u8 textureByte;         // 68
    u8 pad69[3];
    float ageCarry;         // 72
    u8 scroll;              // 76
    u8 pad77[3];
};
static_assert(offsetof(SwooshData, last) == 52);
static_assert(offsetof(SwooshData, ageCarry) == 72);
static_assert(sizeof(SwooshData) == SWOOSH_DATA_SIZE);

struct SwooshPoint {
    float x, y, z;
    float width;        // 12
    s16 life;           // 16
    s16 delay;          // 18
    u8 alpha;           // 20
    u8 textureByte;     // 21
    u8 pad22[2];
};
static_assert(sizeof(SwooshPoint) == SWOOSH_POINT_SIZE);

struct SwooshWaitTask {
    TimedTask task;
    SwooshParams params;    // 40
};
static_assert(sizeof(SwooshWaitTask) == 88);

struct PufferTask {
    TimedTask task;
    Character* character;   // 40
    u8 characterId;         // 44
    u8 pad45[3];
    float rate;             // 48: puffs per unit of frame time
    float accumulator;      // 52
    u8 joint;               // 56
    u8 pad57[3];
    Vec3f offset;           // 60
};
static_assert(offsetof(PufferTask, rate) == 48);
static_assert(sizeof(PufferTask) == 72);

static inline SwooshData* swoosh_data(ParticleSystem* s) { return (SwooshData*)s->extra; }
static inline SwooshPoint* swoosh_point(ParticleSystem* s, s32 slot) {
    return (SwooshPoint*)psys_element(s, slot, SWOOSH_POINT_SIZE);
}

void psys_spawnSet6Group(Character* ch, s32 ownerTag);
ParticleSystem* swoosh_create(const SwooshParams* params, s32 ownerTag);
bool swoosh_jointPosition(const SwooshParams* params, Vec3f* out);
s32 swoosh_emit(ParticleSystem* s, s32);
s32 swoosh_age(ParticleSystem* s, s32);
DisplayListCommand* swoosh_draw(ParticleSystem* s, DisplayListCommand* gfx, s32 view);
void swoosh_onMessage(ParticleSystem* s, void* data, s32 code);
void swoosh_waitUpdate(TimedTask* task);
void swoosh_waitMessage(TimedTask* task, void* data, s32 number);
void puffer_update(TimedTask* task);
void puffer_onMessage(TimedTask* task, void* data, s32 number);
void swoosh_sparkSpawn(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
s32 swoosh_sparkHook0(Particle* p, const Vec3f* oldPosition, s32);
s32 swoosh_sparkHook1(Particle* p, const Vec3f* oldPosition, s32);
