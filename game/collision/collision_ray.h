// The ray cast over the level's map: from the leaf of set 0's tree that holds
// the start, leaf after leaf along the ray's ground-plane line, the nearest
// triangle the ray meets.
#pragma once

#include "game/collision/collision_world.h"
#include "port.h"

// Returns 1 on a hit, 0 otherwise; every output may be null. maxDistance 0:
// unlimited. propOut is -1 for a map hit.
s32 collision_castRayWorld(float x, float y, float z, float dx, float dy, float dz, CollisionTri* triangleOut,
                           s16* verticesOut, float* hitXOut, float* hitYOut, float* hitZOut, float* distanceOut,
                           s32* propOut, u32* surfaceOut, float maxDistance);
// Whether nothing of the world lies on the segment between the two points.
s32 collision_lineClear(float x0, float y0, float z0, float x1, float y1, float z1);
