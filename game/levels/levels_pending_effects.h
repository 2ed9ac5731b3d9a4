// World-object constructors of the level effects that the effect tasks call.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;

// Database-object pieces flying from one point toward another.
void dbobj_spawnPieceToward(float scale, const Vec3f* from, const Vec3f* to, s32 count, float sizeA, float sizeB,
                            s32 flag, s32 ownerTag, s32 list);
