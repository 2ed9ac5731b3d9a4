// The traced shots, the explosions and the level's effect settings that the
// weapon fire and the launched projectiles use; their code is not here yet.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct BurstPolygon;
struct Character;
struct FxSprite;
struct RayHit;

FxSprite* shot_fire(const Vec3f* muzzle, const Vec3f* direction, const Vec3f* aimOrigin, const Vec3f* aimDirection,
                    float speed, float inverseSpeed, float halfWidth, float length, float maxTime, float preAdvance,
                    s32 aimDirectionIsUnit, const RayHit* presetHit, s32 alpha, Character* shooter, s32 traceNow,
                    s32 hitsCharacters, s32 preciseTest, s32 flybyChance, s32 notifyProp, s32 runEndHandler,
                    s32 endHandler, s32 attackCode, s32 viewMask, s32 characterFilter, s32 extraBytes, s32 ownerTag,
                    s32 ownerList);
// A bit per character slot, cleared for every character whose sphere the ray enters.
u32 fxutil_charactersMissedByRay(const Vec3f* origin, const Vec3f* direction, Character* except, s32 filter);

void explosion_onGround(const Vec3f* point, Character* groundCharacter, s32 withRings, s32 ownerTag, s32 list);
void explosion_onPolygon(const BurstPolygon* polygon, const Vec3f* point, const Vec3f* direction, s32 withRings,
                         s32 ownerTag, s32 list);
void explosion_inAir(const Vec3f* point, const Vec3f* direction, s32 withRings, s32 ownerTag, s32 list);
void burst_presetSparkFlash(const Vec3f* point, s32 ownerTag, s32 list);

// Set by each level's set-up: a shift that halves effect counts per step, and
// a factor on effect chances and rates.
extern u8 level_fxThinning;
extern float level_fxDensity;
// Non-zero when a projectile's step from position meets something of the
// level; the point met goes to pointOut.
typedef s32 (*LevelProjectileHook)(const float* position, const float* step, float* pointOut);
extern LevelProjectileHook level_projectileHook;
