// The recorders of the siege, lamp and level-task tests: random draws come
// from the scripted source of the effect harness, the sounds, shakes,
// rumbles and spawns are logged into fx_calls, a texture's address is its id
// and the players stand where `siegeFakes_eye` says.
#include <cstring>

#include "game/Effects/fxsprite.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/partmodel.h"
#include "game/particles/pad.h"
#include "game/particles/particle.h"
#include "game/player/view_shake.h"
#include "support/effect_harness.h"

float siegeFakes_eye[4][3];

u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

s32 sound_play(s32 id, s32 volume, s32 pan, s32, s32) {
    fx_log("play %d volume %d pan %d", (int)id, (int)volume, (int)pan);
    return 0;
}
s32 sound_playAt(s32 id, s32 volume, s32, s32, s32, s32 x, s32 y, s32 z, s32 near, s32 far) {
    fx_log("play %d at %d %d %d volume %d near %d far %d", (int)id, (int)x, (int)y, (int)z, (int)volume, (int)near,
           (int)far);
    return 0;
}
ViewShake* player_startViewShake(s32 preset, s32 player, const ViewShakePoint*, s32, s32) {
    fx_log("view shake %d player %d", (int)preset, (int)player);
    return nullptr;
}
RumbleRequest* pad_startRumble(const RumbleParams* p, s32, u8, u8) {
    fx_log("rumble timer %d level %d mask %d", (int)p->timer, (int)p->level, (int)p->playerMask);
    return nullptr;
}
void burst_presetSparkFlash(const Vec3f* p, s32 ownerTag, s32 list) {
    fx_log("spark flash at %g %g %g owner %d list %d", p->x, p->y, p->z, (int)ownerTag, (int)list);
}
ModelParticle* partmodel_spawnFromTemplate(const ModelParticleTemplate* t, u32, u32, const GroundHit*, u32, s32,
                                           s32) {
    fx_log("debris model %d", (int)t->modelId);
    return nullptr;
}
Particle* particle_spawnFromTemplate(const ParticleTemplate* t, s32, const GroundHit*, s32, s32, s32) {
    fx_log("particle sprite %d", (int)t->sprite);
    return nullptr;
}
void* particle_spawnKind(s32 k, const Vec3f*, const Vec3f*, s32 life, float, float, float, float, s32, s32, s32, s32,
                         s32, s32) {
    fx_log("smoke kind %d life %d", (int)k, (int)life);
    return nullptr;
}
float* player_getPosition(s32 player) { return siegeFakes_eye[player & 3]; }
u32 texture_getAddress(s32 id, u32*, s32, s32) { return (u32)id; }
// No floor under the lamps' light.
s32 port_traced_cast_ray(float, float, float, float, float, float, CollisionTri*, s16*, float*, float*, float*, float*,
                         s32*, u32*, float) {
    return 0;
}
