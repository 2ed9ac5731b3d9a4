// Bursts of model particles: each member draws a random count and, piece by
// piece, a random direction in a cone of byte angles (or a point of a disc),
// speed, size, life and spin, fills a ModelParticleTemplate and spawns the
// piece. The order of the random draws is part of each member's behaviour.
// A burst keeps nothing; a refused piece is skipped.
#pragma once

#include <cstddef>

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

struct ModelParticle;
struct ModelParticleTemplate;

// The record of a burst of model particles (count, origin, direction cone,
// speed, gravity, life, size and spin, each a minimum and a range).
struct BurstModelParams {
    s32 countMin, countRange;
    float origin[3];
    s16 yawMin, yawRange, pitchMin, pitchRange;
    float speedMin, speedRange;
    float gravityMin, gravityRange;
    s16 lifeMin, lifeRange;
    float sizeMin, sizeRange;
    float spin;
};
static_assert(sizeof(BurstModelParams) == 60);

struct BurstModelCountedParams {
    BurstModelParams base;
    float groundChance;  // 60: the chance that a piece bounces on the ground
    u8 groundParam;      // 64: the landing row of the pieces
    u8 pad65[3];
};
static_assert(offsetof(BurstModelCountedParams, groundChance) == 60);
static_assert(sizeof(BurstModelCountedParams) == 68);

struct BurstConeModelParams {
    s32 countMin, countRange;      // 0
    float origin[3];               // 8
    float speedMin, speedRange;    // 20
    float gravityMin, gravityRange;  // 28
    s16 lifeMin, lifeRange;        // 36
    float sizeMin, sizeRange;      // 40
    float spin;                    // 48
    const GroundHit* attachment;   // 52: the pieces' starting ground, or null
    float groundChance;            // 56
    float bounceMin, bounceRange;  // 60
    float groundOffsetFactor;      // 68
    const u32* modelList;          // 72: low 16 bits of each entry a model id
    const float* scaleList;        // 76
    u32 modelCount;                // 80
    float offset;                  // 84
    u8 options;                    // 88: bit 0 lit
    u8 groundParam;                // 89
    u8 pad90[2];
    s32 extraBytes;                // 92
    const void* extraData;         // 96
};
static_assert(offsetof(BurstConeModelParams, attachment) == 52);
static_assert(offsetof(BurstConeModelParams, modelList) == 72);
static_assert(offsetof(BurstConeModelParams, options) == 88);
static_assert(sizeof(BurstConeModelParams) == 100);

struct BurstConeAngles {
    s16 yawMin, yawRange, pitchMin, pitchRange;
};
static_assert(sizeof(BurstConeAngles) == 8);

struct BurstPolygonModelParams {
    s32 countMin, countRange;      // 0
    float origin[3];               // 8
    float facing[3];               // 20
    s16 triangle[9];               // 32
    u8 pad50[2];
    float discRadius;              // 52
    float speedMin, speedRange;    // 56
    float gravityMin, gravityRange;  // 64
    s16 lifeMin, lifeRange;        // 72
    float sizeMin, sizeRange;      // 76
    float spin;                    // 84
};
static_assert(offsetof(BurstPolygonModelParams, discRadius) == 52);
static_assert(sizeof(BurstPolygonModelParams) == 88);

// Extra data of the timed members.
struct GrowFadeExtra {
    float elapsed, duration, growth, startAlpha, fadeFactor;
    u8 keepHeight;
    u8 pad21[3];
};
static_assert(sizeof(GrowFadeExtra) == 24);
struct PulseExtra {
    float timeLeft, size, alphaScale, phase, phaseSpeed;
};
static_assert(sizeof(PulseExtra) == 20);

// min + (r mod (range + 1)); 0 when the range is -1 (no divisor).
u32 burst_randomRange(u32 range);
// The burst defaults of a creation record.
void burst_modelDefaults(ModelParticleTemplate* t);

void burst_modelParticlesFromList(const BurstModelParams* params, const s32* modelList, const float* scaleList,
                                  s32 modelCount, float offset, s32 residentModel, s32 ownerTag, s32 list);
void burst_modelParticlesCounted(const BurstModelCountedParams* params, const s32* modelList, const float* scaleList,
                                 s32 modelCount, float offset, const void* extraData, s32 extraBytes, s32 handlerSet,
                                 s32 timed, s32 drawHook, const GroundHit* attachment, s32 kind72, s32 residentModel,
                                 s32 ownerTag, s32 list);
void burst_modelParticlesInCone(const BurstConeModelParams* params, const BurstConeAngles* angles, s32 ownerTag,
                                s32 list);
void burst_modelParticlesOnPolygon(const BurstPolygonModelParams* params, const s32* modelList,
                                   const float* scaleList, s32 modelCount, s32 ownerTag, s32 list);
void burst_colouredModelParticles(s32 ownerTag, s32 list, float x, float y, float z);
ModelParticle* burst_modelParticlesScaled(const Vec3f* position, s32 ownerTag, s32 list, float duration,
                                          float growth, float startAlpha, float fixedHeight);
ModelParticle* burst_pulsingModelParticle(const Vec3f* position, s32 ownerTag, s32 list, float duration, float size,
                                          float alphaScale);
// Motion handlers 15 and 18.
s32 burst_motionGrowFade(ModelParticle* p);
s32 burst_motionPulse(ModelParticle* p);
