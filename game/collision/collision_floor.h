// The characters' floor finder: every enabled collision set in one pass (the
// characters' hit meshes included), the floor under a point with the ceiling
// above it, the floor's triangle and surface, the liquid surface, and what the
// character stands on.
#pragma once

#include "game/collision/collision_world.h"
#include "port.h"

struct Character;

constexpr float FLOOR_NO_CEILING = 20000.0f;

// Which sets the floor finder and the wall pass look at (1 on).
extern u8 collision_setSwitches[COLLISION_SETS];
extern u16 collision_groundProp;  // prop index + 1 of the last prop floor chosen, 0 none

// 1 when candidate n's triangle faces up; 0 when it has none.
s32 collision_candidateFacesUp(s32 n);
// Returns 1 when a floor was found.
s32 collision_findFloorAllAreas(CollisionTri* triangleOut, s16* verticesOut, s16* liquidVerticesOut, float* heightOut,
                                float x, float y, float z, float reference, float low, float high, float* liquidOut,
                                u32* surfaceOut, s32* setOut, s32 skipProp, Character* character, s32 strict);
// The entries: strict 0; the full range -10000 to 20000; that with the caller's strict.
s32 collision_findFloor(CollisionTri* triangleOut, s16* verticesOut, float* heightOut, float* liquidOut,
                        u32* surfaceOut, s32* setOut, s32 skipProp, Character* character, float x, float y, float z,
                        float reference, float low, float high);
s32 collision_findFloorFullRange(CollisionTri* triangleOut, s16* verticesOut, float* heightOut, float* liquidOut,
                                 u32* surfaceOut, s32* setOut, s32 skipProp, Character* character, float x, float y,
                                 float z, float reference);
s32 collision_findFloorFullRangeEx(CollisionTri* triangleOut, s16* verticesOut, float* heightOut, float* liquidOut,
                                   u32* surfaceOut, s32* setOut, s32 skipProp, Character* character, float x, float y,
                                   float z, float reference, s32 strict);
// The height of the first prop triangle of list B under (x, z) among the props
// below y (set 2 stays selected); -10000.0 when there is none.
float collision_propFloorHeight(float x, float y, float z);
