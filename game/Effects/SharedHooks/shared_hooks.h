// Small routines that other systems reach through their tables: the hooks of
// the character sparkle emitters and of their particles, and two trivial
// routines handed out as function pointers.
#pragma once

#include <cstddef>

#include "game/Effects/Blood/emitter.h"
#include "game/particles/particle.h"
#include "port.h"

struct Character;

enum : s32 {
    SPARKLE_PARTICLE_HOOK = 19,   // particle behaviour row of fx_particleFollowOwner
    SPARKLE_PARTICLE_CLASS = 7,   // particle message class of fx_particleOnOwnerMessage
    SPARKLE_JOINT_RESTART = 4,    // joint-pair restart row: clears the rate counter
    SPARKLE_JOINT_SPAWN = 4,      // joint-pair spawn row: fx_jointSparkle
    SPARKLE_JOINT_RATE = 3,       // joint-pair rate row: fx_jointRateGrow
    SPARKLE_TRACKER_SPAWN = 4,    // tracking-emitter spawn row: fx_trackerSparkle
};

// The extra bytes of a sparkle particle: its velocity damping, then the
// character it follows and that character's id byte.
struct SparkleParticleData {
    float damping;
    Character* owner;
    u8 ownerId;
    u8 pad[3];
};
static_assert(sizeof(void*) == 4);
static_assert(offsetof(SparkleParticleData, owner) == 4);
static_assert(sizeof(SparkleParticleData) == 12);

// The extra bytes of a sparkle joint-pair emitter: the rate counter (frame
// ticks since the phase began) and the character's id byte.
struct SparkleEmitterBytes {
    u16 counter;
    u8 characterId;
    u8 pad;
};
static_assert(sizeof(SparkleEmitterBytes) == 4);

// Joint-pair rate row 3: 0.04 + counter x 0.002, then the counter advances by
// the frame ticks, so that the sparkle grows denser through the phase.
float fx_jointRateGrow(JointPairEmitter* e);
// Joint-pair spawn row 4 and tracking-emitter spawn row 4: the pieces' looks
// (sprite, colours, render mode) are not held, so they spawn nothing.
void fx_jointSparkle(Vec3f* a, Vec3f* b, Vec3f* velocityA, Vec3f* velocityB, JointPairEmitter* e, float t);
void fx_trackerSparkle(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
// Particle behaviour hook 19: keeps the particle on its owner while the owner
// is in use, then damps its velocity.
s32 fx_particleFollowOwner(Particle* p, const Vec3f* oldPosition, s32 view);
// Particle message class 7: the reference rule on the particle's owner.
void fx_particleOnOwnerMessage(ObjectHeader* inst, void* data, s32 message);

s32 fx_returnZero();
s32 fx_identity(s32 value);
