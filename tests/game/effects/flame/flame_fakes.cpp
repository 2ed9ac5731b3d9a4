// The recorders of the flame tests: the random wrappers draw from the
// scripted source; hits, attacks, fires, sounds, event points and the smoke
// systems are logged; the world ray meets one wall across +x; every view's
// eye stands at the point the test sets; the jet's sparks are logged.
#include "flame_fakes.h"

#include <cmath>
#include <cstring>

#include "game/Effects/ParticleSystem/psys.h"
#include "game/characters/character.h"
#include "game/particles/light_record.h"
#include "support/effect_harness.h"
#include "game/particles/charfire.h"
#include "game/particles/particle.h"
#include "game/collision/collision_nodes.h"
#include "game/objects/swarm.h"

FlameFakes flameFakes;

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

s32 character_hit(Character* victim, s32 flags, s32 heading, s32 sourceSlot) {
    fx_log("hit slot %d flags %X heading %d source %d", (int)character_slotOf(victim), (unsigned)flags, (int)heading,
           (int)sourceSlot);
    return 1;
}
s32 character_attackAt(s32 record, s32 sourceSlot, s32 heading, s32, s32 x, s32 y, s32 z, const Vec3f*) {
    fx_log("attack %d from %d heading %d at %d,%d,%d", (int)record, (int)sourceSlot, (int)heading, (int)x, (int)y,
           (int)z);
    return 0;
}
CharacterFire* charfire_start(Character* ch, s32 kind, s16 duration, s32 killOthers, u8 ownerTag, u8 list,
                              const char* label) {
    fx_log("fire slot %d kind %d %d %d owner %d list %d %s", (int)character_slotOf(ch), (int)kind, (int)duration,
           (int)killOthers, (int)ownerTag, (int)list, label);
    return nullptr;
}
s32 sound_play(s32 id, s32 volume, s32 pan, s32, s32) {
    fx_log("play %d volume %X pan %d", (int)id, (unsigned)volume, (int)pan);
    return 7;
}
void sound_stop(s32 handle) { fx_log("stop sound %d", (int)handle); }
void sound_updatePosition(s32 handle, s32, s32, s32, s32, s32 x, s32 y, s32 z, s32 nearD, s32 farD) {
    fx_log("sound %d at %d,%d,%d %d %d", (int)handle, (int)x, (int)y, (int)z, (int)nearD, (int)farD);
}
void mode_addEventPoint(float x, float y, float z, float radius) {
    fx_log("event point %d,%d,%d r%d", (int)x, (int)y, (int)z, (int)radius);
}
float* player_getPosition(s32) { return flameFakes.eye; }

s32 collision_castRayWorld(float x, float, float, float dx, float dy, float dz, CollisionTri*, s16*, float* hitX,
                           float*, float*, float* distance, s32*, u32*, float maxDistance) {
    float d;
    if (!flameFakes.wall || !fx_wallRay(flameFakes.wallX, x, dx, dy, dz, maxDistance, &d)) return 0;
    if (hitX != nullptr) *hitX = flameFakes.wallX;
    if (distance != nullptr) *distance = d;
    return 1;
}
void* particle_spawnSystemPreset(const Vec3f* point, const Vec3f*, s32 life, s32 byte, float, float, float, float,
                                 s32 particles, s32, s32, s32 presetRow, void*, s32, s32, s32, s32 ownerTag, s32 list) {
    fx_log("splash at %d,%d,%d life %d byte %d particles %d row %d owner %d list %d", (int)point->x, (int)point->y,
           (int)point->z, (int)life, (int)byte, (int)particles, (int)presetRow, (int)ownerTag, (int)list);
    return nullptr;
}
Light* lighting_addLight(s32 x, s32 y, s32 z, s32, s32, s32, s32, s32, s32, s32) {
    static Light light;
    memset(&light, 0, sizeof light);
    light.x = (s16)x, light.y = (s16)y, light.z = (s16)z;
    fx_log("add light");
    return &light;
}
void lighting_removeLight(Light*) { fx_log("remove light"); }

Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32 type, const GroundHit*, s32 extraBytes, s32,
                                     s32) {
    fx_log("spark type %d sprite %d preset %X life %d alpha %d colour %d/%d size %g at %g %g %g v %g %g %g gravity %g "
           "flags %X fade %d %d modes %d %d hooks %d %d %d extra %d",
           (int)type, t->sprite, t->renderPreset, t->life, t->alpha, t->colour1[3], t->colour2[2], t->sizeX,
           t->position.x, t->position.y, t->position.z, t->velocity.x, t->velocity.y, t->velocity.z, t->gravity,
           t->flags, t->fadeStart, t->fadeRate, t->primMode, t->envMode, t->behaviourHook, t->deathHook,
           t->preDrawHook, (int)extraBytes);
    return nullptr;
}
void swarm_ensureSlot(s32 n) { fx_log("swarm slot %d", (int)n); }
s32 collision_groundHeightAt(s32, s32, s32, CollisionTri*) { return -20; }
