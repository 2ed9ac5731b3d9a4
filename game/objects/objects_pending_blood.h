// Effect-object services that the blood effects call: the burst family,
// model particles, effect sprites, quads and splats.
#pragma once

#include <cstddef>

#include "game/Effects/effects_pending_effect_actions.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_family.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "port.h"

struct FxSprite;
struct FxSpriteTemplate;


// A flat model piece lying on the ground (two looks).
void* partmodel_spawnPresetA(const Vec3f* position, const Vec3f* velocity, float rotX, float rotY, float rotZ,
                             const Vec3f* spin, float scale, float valueA, float valueB, s32 life, s32 alpha,
                             s32 brightness, s32 lightSets, s32 lightWord, s32 ownerTag, s32 list);
void* partmodel_spawnPresetB(const Vec3f* position, const Vec3f* velocity, float rotX, float rotY, float rotZ,
                             const Vec3f* spin, float scale, float valueA, float valueB, s32 life, s32 alpha,
                             s32 brightness, s32 lightSets, s32 lightWord, s32 ownerTag, s32 list);
// The second blood style's pieces.
void altblood_spawnDrops(const Vec3f* position, const GroundHit* ground, s32 ownerTag, s32 list);
void altblood_spawnBurst(const Vec3f* pointA, const Vec3f* pointB, const Vec3f* direction, s32 a, s32 b, s32 c,
                         s32 ownerTag, s32 list);
// Pieces at a landing point; the two values and the flag come from the caller's record.
void fx_spawnLandingBurst(s32 count, s32 value1, s32 value2, s32 flag, const Vec3f* point, float sizeA, float sizeB,
                          float sizeC, float sizeD, float sizeE, s32 ownerTag, s32 list);
