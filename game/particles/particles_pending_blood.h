// Particle services that the blood effects call.
#pragma once

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"
#include "port.h"

// One particle of the sprite table at a point.
void* particle_spawnFromSpriteTable(const Vec3f* point, s32 byteA, s32 byteB, s32 kind, float size, s32 ownerTag,
                                    s32 list);
// A tinted particle of kind k.
void* particle_spawnKind(s32 k, const Vec3f* position, const Vec3f* velocity, s32 life, float size, float growFactor,
                         float damping, float gravity, s32 alpha, s32 fadeStart, s32 fadeRate, s32 drift,
                         s32 ownerTag, s32 list);
// A sprite drop.
void* particle_spawnSprite(const Vec3f* position, const Vec3f* velocity, s32 n, s32 life, float gravity, float size,
                           float markScale, float splashScale, s32 alpha, s32 landing, s32 lit, s32 groundHit,
                           s32 wobble, s32 bounce, s32 ownerTag, s32 list);
// A ground mark quad on a triangle (GroundHit::tri).
void* particle_spawnQuadSprite(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale, s32 life,
                               s32 additive, s32 lit, s32 leaveDrips, s32 ownerTag, s32 list);
// A mark effect sprite.
void* particle_spawnFxSprite(s32 n, s32 alpha, const Vec3f* position, s32 lit, float scale, s32 ownerTag, s32 list);
