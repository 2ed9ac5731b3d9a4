// The level's scene sets: the first four scene blocks of its static geometry
// once loaded and relocated (display list, vertices, vertex count and the
// block's second data pointer).
#pragma once

#include <cstddef>

#include "gfx/gfx_dl.h"
#include "port.h"

enum : u32 { LEVEL_SCENE_SETS = 4, LEVEL_SCENE_VERTEX_SIZE = 16 };

struct SceneSet {
    DisplayListCommand* displayList;  // 0
    u8* vertices;                     // 4: 16-byte vertices in the N64 layout (block + 40)
    u32 vertexCount;                  // 8
    void* data;                       // 12: the block's second data pointer
};
static_assert(sizeof(SceneSet) == 16);
static_assert(offsetof(SceneSet, vertices) == 4);
static_assert(offsetof(SceneSet, vertexCount) == 8);

extern SceneSet level_sceneSets[LEVEL_SCENE_SETS];
