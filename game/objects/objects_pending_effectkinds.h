// Effect-kind services of the burst and scatter spawners, the quads and the
// effect utilities that the preset bursts call.
#pragma once

#include "game/collision/collision_ground.h"
#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_vec.h"
#include "game/objects/burst_model.h"
#include "port.h"

struct Character;

void fxutil_flashLightB(const Vec3f* position, s32 ownerTag, s32 list);
void quad_spawnFlatBurst(s32 byte, const GroundHit* ground, const Vec3f* point, s32 life, s32 size, s32 ownerTag);
void fxtask_particleSourceAt(const Vec3f* position, s32 timer, s32 ownerTag, s32 list);
void fxutil_rumbleAllPlayers(const Vec3f* point, s32 minimum, s32 range, s32 ownerTag, s32 flag, float near, float far,
                             float falloff);
void fxutil_shakeAllViews(const Vec3f* point, s32 preset, s32 ownerTag, s32 flag, float near, float far,
                          float falloff);
void fxutil_presetRingBurst(const Vec3f* position, s32 ownerTag, s32 list);
void fxutil_attackAtPoint(const Vec3f* position, Character* source, Character* character, s32 hitKindA, s32 hitKindB,
                          s32 attackParam);
// A textured ground quad from its template words on the found triangle; null
// when refused.
void* quad_spawnAttached(const GroundHit* ground, const Vec3f* point, float size, s32 rotation, s32 flip,
                         u32 textureWord, u32 lifeWord, s32 value, u32 colourA, u32 colourB, u32 optionWord, s32 ownerTag);
