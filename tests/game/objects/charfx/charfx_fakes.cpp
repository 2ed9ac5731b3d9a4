// The recorders of this program: the random wrappers draw from the scripted
// source; sounds, the shake and rumble, corpses, model particles, holes, the
// particle-system cones and the world ray are logged or scripted.
#include "charfx_fakes.h"

#include "game/characters/character.h"
#include "game/objects/burst_family.h"
#include "game/objects/partmodel.h"
#include "game/objects/quad.h"
#include "game/sound/sound_effects.h"
#include "support/effect_harness.h"

CharFxFakes cfakes;

u32 port_traced_random_next() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

s32 blood_kindForCharacter(const Character*) { return cfakes.bloodKind; }
s32 sound_playAtCharacter(s32 id, Character*, s32 volume, s32, s32) {
    fx_log("sound %d vol %d", (int)id, (int)volume);
    return 1;
}
s32 sound_playAt(s32 id, s32, s32, s32, s32, s32, s32, s32, s32, s32) {
    fx_log("sound %d", (int)id);
    return 1;
}
s32 sound_queue(s32 id, s32, s32, s32, s32, s32, s32, SoundRequestCallback, u32, u32, u32, s32) {
    fx_log("queue %d", (int)id);
    return 1;
}
void explosion_shakeViews(const Vec3f*, s32, s32) { fx_log("shake"); }
void explosion_rumblePlayers(const Vec3f*, s32, s32) { fx_log("rumble"); }
void character_makeCorpse(Character*) { fx_log("corpse"); }
ModelParticle* partmodel_spawn(const ModelParticleTemplate* t, u32, u32, u32, s32, s32) {
    fx_log("model %d motion %d", (int)t->modelId, (int)t->motionHandler);
    return nullptr;
}
Quad* blood_spawnQuad(s32, const s16*, const Vec3f*, s32, float, s32, s32, u32, s32, s32) {
    fx_log("hole");
    return nullptr;
}
void burst_particleSystemsInCone(const BurstSet8Params*, s32, s32) { fx_log("cone"); }
s32 prop_hitFlag(s32) { return cfakes.hittable; }
s32 port_traced_cast_ray(float, float, float, float, float, float, CollisionTri*, s16* vertices, float*, float*,
                         float*, float* distance, s32* prop, u32* surface, float) {
    if (!cfakes.rayHits) return 0;
    if (vertices != nullptr)
        for (s32 i = 0; i < 9; i++) vertices[i] = (s16)cfakes.triangle[i];
    if (distance != nullptr) *distance = 100.0f;
    if (prop != nullptr) *prop = 3;
    if (surface != nullptr) *surface = 0;
    return 1;
}
