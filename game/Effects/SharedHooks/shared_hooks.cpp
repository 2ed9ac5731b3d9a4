// Small routines that other systems reach through their tables: the hooks of the character sparkle emitters and of
// their particles, and two trivial routines handed out as function pointers.

#include "game/Effects/SharedHooks/shared_hooks.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/flow/frame_state.h"

// Hooks whose state lives in the raw extra bytes of an emitter or particle: each copies them into
// a local struct and, if it changes them, copies them back. The follow hook reads the owner
// reference that the message hook keeps up to date.
float fx_jointRateGrow(JointPairEmitter* e) {
    SparkleEmitterBytes b;
    memcpy(&b, e->extra, sizeof b);
    // Taken before the counter advances, so a cleared counter yields 0.04 first; at 30 ticks the
    // rate is 0.10.
    float rate = 0.04f + (float)b.counter * 0.002f;
    b.counter = (u16)(b.counter + (s32)game_frameTicks);
    memcpy(e->extra, &b, sizeof b);
    return rate;
}

void fx_jointSparkle(Vec3f*, Vec3f*, Vec3f*, Vec3f*, JointPairEmitter*, float) { port_left_out("fx_jointSparkle"); }

void fx_trackerSparkle(ObjectHeader*, float, float, float, float, float, float) {
    port_left_out("fx_trackerSparkle");
}

s32 fx_particleFollowOwner(Particle* p, const Vec3f* oldPosition, s32 view) {
    SparkleParticleData d;
    memcpy(&d, p->data, sizeof d);
    // The null test must come before classId is read. If a test fails, the particle keeps its own
    // position but is still damped.
    if (d.owner != nullptr && d.owner->classId != 0 && d.ownerId != PARTICLE_NO_OWNER)
        p->t.position = {d.owner->posX, d.owner->posY, d.owner->posZ};
    return particle_dampVelocity(p, oldPosition, view);
}

void fx_particleOnOwnerMessage(ObjectHeader* inst, void* data, s32 message) {
    Particle* p = (Particle*)inst;
    SparkleParticleData d;
    memcpy(&d, p->data, sizeof d);
    void* owner = d.owner;
    object_handleRefMessage(data, message, &owner, &d.ownerId, inst);
    d.owner = (Character*)owner;
    memcpy(p->data, &d, sizeof d);
}

s32 fx_returnZero() { return 0; }
s32 fx_identity(s32 value) { return value; }
