// Services of the blast that other effect files provide.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

// The sprite-particle burst record of the cone bursts, in its field order.
struct BlastSpriteParams {
    Vec3f position;
    s16 countMin, countRange;
    float speedMin, speedRange;
    s16 lifeMin, lifeRange;
    float sizeAMin, sizeARange;
    u8 shadeMin, shadeRange;
    float sizeBMin, sizeBRange;
    u8 picker;
    float chanceA;
    u8 styleByte;
    float chanceB;
};
struct BurstSpriteParams;

// A blood drop particle with random sizes.
void blood_spawnDrop(s32 life, s32 alpha, const float* position, s32 viewMask, float size, s32 ownerTag, s32 list);
// Sprite particles thrown into a cone (yaw min and range, pitch min and range).
void burst_spriteParticlesInCone(const s16* cone, const BurstSpriteParams* params, s32 passA, s32 passB, s32 passC);
