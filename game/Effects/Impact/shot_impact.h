// Where a shot or a blast meets the world: the flash light and scorch quad
// of an impact, the blast on a surface, and a shot's hit on a wall or on the
// floor, each a fixed sequence of the shared spawners.
#pragma once

#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "port.h"

struct Character;

enum : s32 {
    IMPACT_FLASH_LIGHT_KIND = 0x36,  // the light's mask word
    SHOT_WALL_MODELS = 9,
    SHOT_FLOOR_MODELS = 3,
};

void fx_impactFlash(const Vec3f* point, s32 ownerTag, s32 list);
void fx_impactScorch(const Vec3f* point, s32 ownerTag, s32 list);
// polygon: the hit polygon, or null for a blast in the open.
void fx_explosionOnSurface(const BurstPolygon* polygon, const Vec3f* point, const Vec3f* direction, s32 ownerTag,
                           s32 list);
// hit: where the shot ended; from: where it was fired.
void fx_shotHitWall(Character* ch, const Vec3f* hit, const Vec3f* from, s32 ownerTag, s32 list);
void fx_shotHitFloor(Character* ch, const Vec3f* hit, const Vec3f* from, s32 ownerTag, s32 list);

struct Character;
// Hit effects whose data no description gives (left-outs: each logs its
// name once and makes nothing). The effects of the characters' canned effect
// presets 2, 3 and 8 (owner 255 is no owner; list 1 attaches them to the level).
void fx_spawnCharacterEffectB(Character* ch, const float* previous, const float* impact, s32 owner, s32 list);
void fx_spawnCharacterEffectC(Character* ch, const float* previous, const float* impact, s32 owner, s32 list);
void fx_spawnCharacterEffectD(Character* ch, s32 owner, s32 list);
void fx_spawnCharacterEffectE(Character* ch, s32 owner, s32 list);
// The two-burst impact effect of shot 13 at a position, and the same along a
// direction with the surface triangle hit (null: none).
void fx_spawnEmitterPair(const float* position, s32 owner, s32 list);
void fx_spawnEmitterPairAt(const s16* triangle, const float* position, const float* direction, s32 owner, s32 list);
