// The current collision set's triangles as the level's scenery placement
// reads them (after collision_selectAreaTraced).
#pragma once

#include "game/collision/collision_pending_scene.h"
#include "port.h"

// The number of triangles of the current set.
s32 collision_currentTriangleCount();
// Triangle `index` of the current set: its surface word, and in vertices
// its three vertices (x, y, z each).
u32 collision_currentTriangle(s32 index, const s16* vertices[3]);
