// The small effects that ride on a character beside its joint beam: a glow
// that circles with the character, pulsing in size and alpha, and a trail of
// sprite particles dropped along the way the character moves.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "game/levels/effect_objects.h"
#include "port.h"

struct Character;
struct Particle;
struct TimedTask;
struct ObjectHeader;

enum : s32 {
    ORBIT_PARTICLE_HOOK = 37,       // particle behaviour row
    ORBIT_PARTICLE_CLASS = 10,      // particle message row
    TRAIL_TASK_UPDATE = 76,
    TRAIL_TASK_KIND = 58,
    TRAIL_TASK_TIMER = 300,
};

// The orbit particle's data: the character and three phases (radians) of
// its width, height and alpha.
struct OrbitParticleData {
    CharacterRef ref;
    float phase[3];
};
static_assert(sizeof(OrbitParticleData) == 20);

// The trail task's data.
struct TrailTaskData {
    CharacterRef ref;     // 0
    Vec3f last;           // 8: where the character was the frame before
    float accumulator;    // 20: particles owed
};
static_assert(offsetof(TrailTaskData, last) == 8);
static_assert(sizeof(TrailTaskData) == 24);

// Puts the hooks and handlers in their tables (the starters call it).
void dbobj_registerEyeEffects();

Particle* dbobj_startOrbitParticle(Character* ch);
s32 dbobj_orbitParticleHook(Particle* p, const Vec3f* oldPosition, s32 view);
void dbobj_onOrbitParticleMessage(ObjectHeader* inst, void* data, s32 message);

TimedTask* dbobj_startTrailTask(Character* ch);
void dbobj_updateTrailTask(TimedTask* task);
void dbobj_onTrailTaskMessage(TimedTask* task, void* data, s32 message);

struct Character;
// A short light and a spurt at one of four points on a side of the character
// (left out: the two 96-byte point tables are not given).
void dbobj_flashAtJoint(Character* ch, s32 side, s32 point, s32 owner, s32 flag);
// The shot, light and spurt from the joint of side 0 or 1 (a left-out: the
// shot readiness word's place is not known).
void dbobj_fireFromJoint(Character* ch, s32 side, s32 ownerTag, s32 list);
// Character-effect handler 29: two lights on the character, green and white,
// until removed (left out: the joints, offsets and intensities are not given).
void dbobj_charfxTwinLights(Character* ch);
