// Falling rocks of the cutscenes: rocks dropped from points scattered in a
// sphere, each a model particle that breaks into smaller pieces and a glow
// where it meets the ground found below its start, with a few stones that
// vanish there. Everything runs in three model-particle behaviour handlers
// and the height kept in each particle's extra bytes.
#pragma once

#include "game/core/math_vec.h"
#include "game/objects/partmodel.h"
#include "port.h"

enum : s32 {
    ROCKFALL_SHATTER = 2,  // model-particle behaviour handlers
    ROCKFALL_VANISH = 3,
    ROCKFALL_FADE = 4,
};

// The extra bytes of every rock, stone and piece: the ground height under
// the rock's start point, handed down to the pieces.
struct RockfallExtra {
    float breakHeight;
};
static_assert(sizeof(RockfallExtra) == 4);

// `count` rocks of particle model `modelId` within `radius` of the point,
// of scale `size`; nothing for a null point or a count below 1.
void rockfall_spawn(const Vec3f* point, s32 count, s32 modelId, s32 ownerTag, float radius, float size);
void rockfall_spawnModel4(const Vec3f* point, s32 count, s32 ownerTag, float radius, float size);

s32 rockfall_behaviourShatter(ModelParticle* p);
s32 rockfall_behaviourVanish(ModelParticle* p);
s32 rockfall_behaviourFade(ModelParticle* p);
