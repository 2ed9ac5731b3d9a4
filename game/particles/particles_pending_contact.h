// Particle services that the character contact effects call, not built yet.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

// The sprite of row n of the sprite picker table.
s32 particle_pickSprite(s32 picker);
// A quad in the colour preset of material n.
void* particle_spawnColouredQuad(s32 n, s32 alpha, const s16* triangle, const Vec3f* position, float scale,
                                 s32 ownerTag, s32 list);
