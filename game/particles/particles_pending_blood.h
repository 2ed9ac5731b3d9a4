// Particle and mark spawners that the effect modules call.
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
// A sprite drop of material n that wobbles and, with landing, leaves a mark
// where it lands; life -99: it never ages.
void* particle_spawnSprite(const Vec3f* position, const Vec3f* velocity, s32 n, s32 life, float gravity, float size,
                           float markScale, float splashScale, s32 alpha, s32 landing, s32 lit,
                           const GroundHit* groundHit, s32 wobble, s32 bounce, s32 ownerTag, s32 list);
// A ground mark quad on a triangle (GroundHit::tri).
void* particle_spawnQuadSprite(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale, s32 life,
                               s32 additive, s32 lit, s32 leaveDrips, s32 ownerTag, s32 list);
// A mark effect sprite.
void* particle_spawnFxSprite(s32 n, s32 alpha, const Vec3f* position, s32 lit, float scale, s32 ownerTag, s32 list);
// A coloured quad and, except for materials 2 and 5, a puddle.
void particle_spawnGroundSplash(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale,
                                s32 ownerTag, s32 list);
// A quad in the material's colour preset (on the triangle, else upright).
void* particle_spawnColouredQuad(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale,
                                 s32 ownerTag, s32 list);
// A pulsing puddle that gives off tinted particles.
void* particle_spawnPuddle(s32 n, s32 alpha, s32 life, const s16* triangle, float scale, float growth,
                           const Vec3f* position, s32 ownerTag, s32 list);
