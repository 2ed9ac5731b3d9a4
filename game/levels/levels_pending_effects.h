// World-object constructors of the level effects that the effect tasks call.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct Character;

// Database-object pieces flying from one point toward another.
void dbobj_spawnPieceToward(float scale, const Vec3f* from, const Vec3f* to, s32 count, float sizeA, float sizeB,
                            s32 flag, s32 ownerTag, s32 list);

// The colour block of the sparks shot from a character: a 16-bit colour
// word, a byte and the alpha.
struct DbSparkColour {
    u16 colour;
    u8 level;
    u8 alpha;
};
static_assert(sizeof(DbSparkColour) == 4);
// Sparks shot from a character's effect point along two byte angles; life -1
// for the default.
void dbobj_spawnFromCharacter(Character* ch, s32 yaw, s32 pitch, s32 life, float speed, float size, s32 pieces,
                              const DbSparkColour* colour, s32 ownerTag, s32 list);
