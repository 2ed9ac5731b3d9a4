// Effect-object services that the blood effects call: the burst family,
// model particles, effect sprites, quads and splats.
#pragma once

#include <cstddef>

#include "game/Effects/effects_pending_effect_actions.h"
#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_model.h"
#include "game/objects/partmodel.h"
#include "port.h"

struct FxSprite;
struct FxSpriteTemplate;


struct BurstQuadParams {
    s32 countMin, countRange;
    Vec3f origin;
    s16 yawMin, yawRange, pitchMin, pitchRange;
    float maxDistance;
    float sizeMin, sizeRange;
    s16 lifeMin, lifeRange;
    u8 picker;
    u8 pad45[3];
};
static_assert(offsetof(BurstQuadParams, maxDistance) == 28);
static_assert(sizeof(BurstQuadParams) == 48);

// The cone of a burst: byte angles, each base + rand mod (range + 1).
struct BurstCone {
    s16 yawMin, yawRange, pitchMin, pitchRange;
};

struct BurstPresetParams {
    Vec3f position;
    float scaleBMin, scaleBRange;
    float scaleAMin, scaleARange;
    float speedMin, speedRange;
    s16 countMin, countRange;
    s16 valueEMin, valueERange;
    s16 lifeMin, lifeRange;
    u16 shadeMin;
    s16 shadeRange;
    u8 preset;
    u8 pad53[3];
    float chance;
    s16 styleA, styleB;
    s32 styleC;
};
static_assert(offsetof(BurstPresetParams, countMin) == 36);
static_assert(offsetof(BurstPresetParams, chance) == 56);
static_assert(sizeof(BurstPresetParams) == 68);

void burst_quadSpritesOnSurfaces(const BurstQuadParams* params, s32 ownerTag, s32 list);
void burst_systemPresetsInCone(const BurstCone* cone, const BurstPresetParams* params, const GroundHit* ground,
                               s32 ownerTag, s32 list);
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
// An effect sprite laid on a surface triangle; null when refused.
FxSprite* fxsprite_spawnAttached(const FxSpriteTemplate* t, const void* colours, s32 firstHandler, s32 secondHandler,
                                 float distance, s32 valueA, s32 mirror, s32 rotation, s32 valueB,
                                 const GroundHit* surface, s32 lightSets, s32 lightWord, s32 valueC, s32 extraBytes,
                                 s32 ownerTag, s32 list);
