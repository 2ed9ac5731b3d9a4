#include "setpieces_fakes.h"

#include "game/Effects/effects_pending_weapons.h"
#include "game/characters/character.h"
#include "game/characters/character_raycast.h"
#include "game/collision/collision_ground.h"
#include "game/collision/collision_nodes.h"
#include "game/objects/burst_model.h"
#include "game/objects/burst_ring.h"
#include "game/particles/pad.h"
#include "game/player/view_shake.h"
#include "game/sound/sound_effects.h"
#include "port_calltrace.h"
#include "support/effect_harness.h"

SetPieceFakes spfakes;

void spfakes_reset() { spfakes = SetPieceFakes(); }

s32 sp_count(const std::string& prefix) {
    s32 n = 0;
    for (const std::string& c : fx_calls) n += c.compare(0, prefix.size(), prefix) == 0;
    return n;
}

u32 port_traced_random_next() { return fx_random_nextInt(); }
u32 port_traced_random_bits() { return fx_random_nextInt(); }
float port_traced_random_float() { return fx_random_nextFloat(); }

s32 collision_findGround(const Vec3f* point, s32, GroundHit* hit, float limit) {
    return fx_floorSearch(spfakes.floor, point, hit, limit);
}
s32 collision_groundHeightAt(s32, s32, s32, CollisionTri*) { return spfakes.groundAt; }

s32 sound_play(s32 id, s32 volume, s32 pan, s32 cents, s32 effect) {
    fx_log("play %d volume %d pan %d cents %d effect %d", (int)id, (int)volume, (int)pan, (int)cents, (int)effect);
    return spfakes.soundHandle;
}
s32 sound_playAt(s32 id, s32 volume, s32, s32, s32, s32 x, s32 y, s32 z, s32 near, s32 far) {
    fx_log("play %d at %d %d %d volume %d near %d far %d", (int)id, (int)x, (int)y, (int)z, (int)volume, (int)near,
           (int)far);
    return 0;
}
void sound_stop(s32 handle) { fx_log("stop sound %d", (int)handle); }
void sound_setParam(s32 handle, s32 type, s32 value) {
    fx_log("param %d %d = %d", (int)handle, (int)type, (int)value);
}
s32 sound_queue(s32 id, s32 x, s32 y, s32 z, s32 volume, s32, s32, SoundRequestCallback, u32, u32, u32, s32) {
    fx_log("queue %d at %d %d %d volume %d", (int)id, (int)x, (int)y, (int)z, (int)volume);
    return spfakes.soundHandle;
}
void music_signal(s32 kind, s32 value) { fx_log("music signal %d %d", (int)kind, (int)value); }

FxSprite* shot_fire(const Vec3f* muzzle, const Vec3f*, const Vec3f*, const Vec3f*, float speed, float, float, float,
                    float, float, u8, const RayHit* hit, u8, Character*, u8, u8, u8, u8, u8, u8, s8 endHandler,
                    s32 attackCode, u8, s8, s32, u8 ownerTag, s32 list) {
    fx_log("shot from %g %g %g to %g %g %g speed %g end %d kind %d owner %d list %d", muzzle->x, muzzle->y,
           muzzle->z, hit ? hit->point.x : 0.0f, hit ? hit->point.y : 0.0f, hit ? hit->point.z : 0.0f, speed,
           (int)endHandler, (int)attackCode, (int)ownerTag, (int)list);
    return nullptr;
}
void blood_spawnDrop(s32 life, s32 alpha, const float* position, s32 viewMask, float size, s32, s32) {
    fx_log("drop life %d alpha %d at %g %g %g mask %d size %g", (int)life, (int)alpha, position[0], position[1],
           position[2], (int)viewMask, size);
}

ViewShake* player_startViewShake(s32 preset, s32 player, const ViewShakePoint*, s32, s32) {
    fx_log("view shake %d player %d", (int)preset, (int)player);
    return nullptr;
}
RumbleRequest* pad_startRumble(const RumbleParams* p, s32, u8, u8) {
    fx_log("rumble flags %d timer %d mask %d", (int)p->flags, (int)p->timer, (int)p->playerMask);
    return nullptr;
}
ModelParticle* burst_modelParticlesScaled(const Vec3f* p, s32, s32, float scale, float a, float b, float c) {
    fx_log("model burst at %g %g %g scale %g %g %g %g", p->x, p->y, p->z, scale, a, b, c);
    return nullptr;
}
void burst_particleRingsRandom(const BurstRingParams* b, s32, s32) {
    fx_log("rings at %g %g %g yaw %d", b->centre.x, b->centre.y, b->centre.z, (int)b->yawMin);
}
