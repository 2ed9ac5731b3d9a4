// Launched explosive projectiles: the rocket weapon. A character launches a
// model particle (model 47) that flies straight along its aimed path at a
// fixed speed with a light, a smoke puff, a glowing streak, a trail emitter
// and a looping sound, and explodes when it meets a character, the world or
// a level hook. The flight path is cast once at launch, through any glass
// panes, so the world impact happens where the path ends; characters are
// tested along each frame's step.
#pragma once

#include <cstddef>

#include "game/characters/character_raycast.h"
#include "game/core/math_vec.h"
#include "port.h"

struct Character;
struct FxSprite;
struct LightEffect;
struct ModelParticle;
struct ObjectHeader;
struct Particle;
struct SoundRequest;
// The impact request of weapon_effectsForCharacter: a kind and up to three characters.
struct WeaponImpactRequest {
    s32 kind;
    Character* first;
    Character* second;
    Character* third;
};

enum : s32 {
    PROJECTILE_MODEL = 47,
    PROJECTILE_MOTION = 10,       // model-particle motion handler
    PROJECTILE_HANDLER_SET = 1,   // kill, delete and message variants
    PROJECTILE_GLOW_UPDATE = 27,  // effect-sprite update handler
    PROJECTILE_GLOW_BUILDER = 25, // the two-point streak builder
    PROJECTILE_TRAIL_SPAWN = 3,   // tracking-emitter spawn kind
    PROJECTILE_SPEED = 200,
    PROJECTILE_REACH = 5000,      // the path's length when the aim meets nothing
    PROJECTILE_PANES = 8,         // panes passed by one cast at most
};

// The extra data of the projectile's model particle.
struct ProjectileState {
    RayHit path;             // 0: the aimed path; its direction is the flight's
    float timeLeft;          // 100: path distance x 0.005
    float speed;             // 104
    Character* shooter;      // 108
    s32 impactParams[4];     // 112: handed to the impact damage
    LightEffect* light;      // 128
    Particle* smoke;         // 132
    FxSprite* glow;          // 136
    ObjectHeader* trail;     // 140
    u16 sound;               // 144
    u8 impactKind;           // 146: 0..3
    u8 pad147;
    u32 ignoreMask;          // 148: a bit per slot never hit in flight
};
static_assert(offsetof(ProjectileState, timeLeft) == 100);
static_assert(offsetof(ProjectileState, shooter) == 108);
static_assert(offsetof(ProjectileState, light) == 128);
static_assert(offsetof(ProjectileState, sound) == 144);
static_assert(offsetof(ProjectileState, impactKind) == 146);
static_assert(offsetof(ProjectileState, ignoreMask) == 148);
static_assert(sizeof(ProjectileState) == 152);

ProjectileState* projectile_state(ModelParticle* p);

// Launches a projectile from the character along its aim.
void weapon_effectsForCharacter(Character* ch, Character* target, const WeaponImpactRequest* request, s32 impactKind,
                                s32 ownerTag, s32 list);
void projectile_launchPoint(Character* ch, Vec3f* out);
// Fills path from the launch point along the direction, or along the aim
// pair when aimOrigin and aimDirection are given; 0 when a direction cannot
// be normalised.
s32 projectile_aim(RayHit* path, const Vec3f* launchPoint, const Vec3f* direction, const Vec3f* aimOrigin,
                   const Vec3f* aimDirection, Character* shooter, u32 ignoreMask);
// A cast that passes glass panes: the hit behind them, with the distance
// summed from origin; the path's start is origin.
s32 projectile_castThroughPanes(RayHit* hit, const Vec3f* origin, const Vec3f* direction, Character* shooter,
                                u32 ignoreMask);
s32 projectile_motion(ModelParticle* p);
void projectile_impactDamage(const Vec3f* point, const Vec3f* direction, Character* shooter, s32 impactKind,
                             const RayHit* polygon);
void projectile_release(ModelParticle* p);
void projectile_kill(ModelParticle* p);
void projectile_delete(ModelParticle* p);
void projectile_onMessage(ModelParticle* p, void* data, s32 message);
s32 projectile_soundPosition(SoundRequest* r, s32* distance, s32* volume, s32* pan, s32* cents, s32* effect, s32* id);
FxSprite* projectile_spawnGlow(ModelParticle* p);
s32 projectile_updateGlow(FxSprite* s);
ObjectHeader* projectile_spawnTrail(ModelParticle* p);
void projectile_trailPuff(ObjectHeader* emitter, float x, float y, float z, float dx, float dy, float dz);
Particle* projectile_spawnSmoke(ModelParticle* p);
void projectile_launchLight(const Vec3f* point, s32 ownerTag, s32 list);
// A projectile launched from the current character (variant 0 or 1); its
// launch points and values are game data the port does not hold.
void dbobj_launchFromCharacter(s32 variant);
