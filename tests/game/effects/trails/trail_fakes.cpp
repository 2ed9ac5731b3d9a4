// The recorders of the trail tests: the random wrappers draw from the
// scripted source; the ground is a flat floor at trailFakes.floor (a map
// triangle under every point); the floor's surface kind is
// trailFakes.surfaceKind; sprite particles are plain objects whose spawns
// are logged.
#include "trail_fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/core/object.h"
#include "game/particles/particle.h"
#include "support/effect_harness.h"

TrailFakes trailFakes;

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

static s32 floorHit(const Vec3f* point, GroundHit* hit, float limit) {
    if (!trailFakes.ground || !fx_floorSearch(trailFakes.floor, point, hit, limit)) return 0;
    const s16 h = (s16)trailFakes.floor;
    const s16 tri[9] = {-20000, h, -20000, 20000, h, -20000, 0, h, 20000};
    memcpy(hit->tri, tri, sizeof tri);
    return 1;
}
s32 collision_findPropGround(const Vec3f* point, s32, GroundHit* hit, float limit) { return floorHit(point, hit, limit); }
s32 collision_surfaceKind(u32) { return trailFakes.surfaceKind; }
float* player_getPosition(s32) { return trailFakes.eye; }

static Particle* spawnParticle(const ParticleTemplate* t, s32 type, s32 extraBytes, s32 ownerTag, s32 list) {
    fx_log("particle type %d sprite %d life %d alpha %d hook %d", (int)type, (int)t->sprite, (int)t->life,
           (int)t->alpha, (int)t->behaviourHook);
    Particle* p = (Particle*)object_create(PARTICLE_KIND, list, PARTICLE_SIZE + extraBytes, 1, ownerTag, 1);
    if (p != nullptr) p->t = *t;
    return p;
}
Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32 type, const GroundHit*, s32 extraBytes,
                                     s32 ownerTag, s32 list) {
    return spawnParticle(t, type, extraBytes, ownerTag, list);
}
Particle* particle_spawnUnowned(const ParticleTemplate* t, s32 type, s32 extraBytes) {
    return spawnParticle(t, type, extraBytes, 255, 0);
}
