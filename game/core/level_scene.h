// The level's static geometry: the scene blocks of its scene table, loaded
// and relocated; the first four are the level's scene sets (display list,
// vertices, vertex count and the block's second data pointer), drawn by the
// per-view scene pass and fed to the collision set-up.
#pragma once

#include <cstddef>

#include "game/core/rom_assets.h"
#include "gfx/gfx_dl.h"
#include "port.h"

enum : u32 {
    LEVEL_SCENE_SETS = 4,
    LEVEL_SCENE_VERTEX_SIZE = 16,
    LEVEL_SCENE_BLOCK_HEADER = 40,     // the vertices follow the header
    LEVEL_SCENE_BLOCKS_MAX = 64,
    LEVEL_SCENE_MAPS = 69,             // maps at or above this load map 0's table
    LEVEL_SCENE_SPECIAL_OFFSET = 8,    // set 0's third pointer + 8 is the special data
    LEVEL_RAM_END = 0x80400000,
    LEVEL_STATUS_VISIBLE_TRI = 0x0C000039,  // "NOT_ENOUGH_MEMORY_FOR_VISIBLE_TRI"
    LEVEL_PRIORITY_PRELOAD = 62,
    LEVEL_EXPIRY_CAPACITY = 4,
    LEVEL_EXPIRY_PERIOD = 300,
};

struct SceneSet {
    DisplayListCommand* displayList;  // 0
    u8* vertices;                     // 4: 16-byte vertices in the N64 layout (block + 40)
    u32 vertexCount;                  // 8
    void* data;                       // 12: the block's second data pointer
};
static_assert(sizeof(SceneSet) == 16);
static_assert(offsetof(SceneSet, vertices) == 4);
static_assert(offsetof(SceneSet, vertexCount) == 8);

// A scene block's header once relocated.
struct SceneBlockHeader {
    DisplayListCommand* displayList;  // 0
    u32 size0;                        // 4
    void* second;                     // 8
    u32 size1;                        // 12
    void* third;                      // 16
    u32 words20[3];                   // 20
    u32* records;                     // 32: 3-word records {pointer, pointer, word}, ended by a 0 word
    u32 size4;                        // 36
};
static_assert(sizeof(SceneBlockHeader) == LEVEL_SCENE_BLOCK_HEADER);
static_assert(offsetof(SceneBlockHeader, second) == 8);
static_assert(offsetof(SceneBlockHeader, third) == 16);
static_assert(offsetof(SceneBlockHeader, records) == 32);

extern SceneSet level_sceneSets[LEVEL_SCENE_SETS];
extern AssetDirEntry* level_sceneTable;              // the whole table (null: none)
extern u8 level_sceneBlockCount;
extern u32* level_sceneRecords[LEVEL_SCENE_BLOCKS_MAX];
extern u8 level_sceneRecordCounts[LEVEL_SCENE_BLOCKS_MAX];
extern u8* level_specialData;
extern u16 level_sceneHideMask;    // a set bit v keeps the scene sets out of view v
extern u8 level_sceneCulling;      // draw only the visible parts of scene set 0
extern void* level_expiryQueue;

void level_loadSceneBlocks(s32 map);
// Relocates a loaded block in place: header pointers, record table and list.
void level_relocateSceneBlock(u8* block, u32 size, bool sceneSet);
// The per-view scene pass of the level geometry.
DisplayListCommand* level_drawScene(DisplayListCommand* gfx, s32 v);
void level_buildCollision();
void level_finishCollision();
// Places the visible-triangle list (one byte a triangle, rounded up to 8) at
// the start of the inflate work area; more than fits before the end of RAM
// is a fatal trap.
void level_setVisibleListArea(s32 triangles);
void level_createExpiryQueue();
void level_loadHookA();
void level_loadHookB();
void level_loadHookC();
void level_setSpecialData(u8* data);
void level_clearPropWords();
