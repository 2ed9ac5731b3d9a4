/*
 * Turns a map's scene blocks from file data into drawable geometry and passes the same triangles
 * on to collision. Loading converts the blocks, swaps their offsets for addresses and fills
 * level_sceneSets, which the draw and collision code then read. Drawing runs once for a view,
 * appends commands to the caller's display list and returns its new end. Collision is built in two
 * stages: level_buildCollision clears collision_ready and gathers the triangles, then
 * level_finishCollision builds the trees over them and sets the flag. The first stage needs the
 * scene blocks and the props in place.
 */
#include "game/core/dl_words.h"
#include "game/core/level_scene.h"

#include <cstring>

#include "game/Effects/SegmentTexture/segtex.h"
#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "game/Effects/SceneShake/sceneshake.h"
#include "game/collision/collision_cull.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/core/prop.h"
#include "game/core/texture.h"
#include "game/core/view.h"
#include "game/flow/cutscene.h"
#include "game/flow/frame_state.h"
#include "game/flow/frame_submit.h"
#include "game/flow/lifecycle.h"
#include "game/levels/level_state.h"
#include "game/core/math_vec.h"
#include "gfx/gfx_dl.h"
#include "game/levels/prop_kinds.h"
#include "game/levels/level_callbacks.h"
#include "game/levels/player_stats.h"
#include "game/levels/prop_hooks.h"
#include "game/levels/level_env.h"
#include "game/particles/glow.h"
#include "port.h"
#include "game/particles/lighting.h"
#include "game/player/player_camera.h"
#include "port_convert.h"
#include "port_ram.h"
#include "port_traps.h"
#include "port/port_calltrace.h"

GAME_BSS SceneSet level_sceneSets[LEVEL_SCENE_SETS];
GAME_BSS AssetDirEntry* level_sceneTable;
GAME_BSS u8 level_sceneBlockCount;
GAME_BSS u32* level_sceneRecords[LEVEL_SCENE_BLOCKS_MAX];
GAME_BSS u8 level_sceneRecordCounts[LEVEL_SCENE_BLOCKS_MAX];
GAME_BSS u8* level_specialData;
GAME_BSS u16 level_sceneHideMask;
// On from the start: each view draws scene set 0 through its visible copy.
GAME_DATA u8 level_sceneCulling = 1;
GAME_BSS void* level_expiryQueue;

enum : u32 {
    DL_MOVEMEM_MATRIX = 14,
    DL_SEGMENT_LIMIT = 0x01000000,
    // Vertex addresses in a scene set's list count from 0x01000000; relocation takes this off and
    // adds the address of the block's first vertex.
    DL_SEGMENT1_BIAS = 0x01000000,
};

static u32 level_address(const void* p) { return (u32)(uintptr_t)p; }

// Walks a list up to its end command (or the end of its block) and relocates
// its matrix move-memory addresses by base and, for a scene set, its vertex
// loads by vertexBase.
static void level_relocateList(DisplayListCommand* list, const u8* end, u32 base, u32 vertexBase, bool vertices) {
    // A command is visited only if it fits whole before end, so a list without an end command
    // stops at the last full command of its block.
    for (DisplayListCommand* c = list; (const u8*)(c + 1) <= end; c++) {
        u32 op = c->w0 >> 24;
        if (op == DL_OP_ENDDL) return;
        // Only addresses below 0x01000000 count as offsets into the block; larger ones are left as
        // they are.
        if (op == DL_OP_MOVEMEM && (c->w0 & 0xFF) == DL_MOVEMEM_MATRIX && c->w1 < DL_SEGMENT_LIMIT)
            c->w1 += base;
        else if (vertices && op == DL_OP_VTX)
            c->w1 += vertexBase;
    }
}

// Vertex loads in a prop's list are not touched, since the vertices flag is false here. A null
// list is allowed.
void prop_relocateMoveMem(DisplayListCommand* list, u32 base, const u8* end) {
    if (list != nullptr) level_relocateList(list, end, base, 0, false);
}

// Must run just once on a block: nothing marks a header as relocated, so a second run would add
// the base again. A null header field stands for an absent part and stays null.
void level_relocateSceneBlock(u8* block, u32 size, bool sceneSet) {
    SceneBlockHeader* h = (SceneBlockHeader*)block;
    u32 base = level_address(block);
    const u8* end = block + size;
    if (h->displayList != nullptr) h->displayList = (DisplayListCommand*)(uintptr_t)(base + level_address(h->displayList));
    if (h->second != nullptr) h->second = (void*)(uintptr_t)(base + level_address(h->second));
    if (h->third != nullptr) h->third = (void*)(uintptr_t)(base + level_address(h->third));
    if (h->records != nullptr) {
        u32* r = (u32*)(uintptr_t)(base + level_address(h->records));
        h->records = r;
        // The first two words of a record are addresses and move with the block; the third stays
        // as loaded. The 0 word that ends the table is not moved either, so level_countRecords can
        // still stop at it.
        while ((const u8*)(r + 1) <= end && r[0] != 0) {
            r[0] += base;
            r[1] += base;
            r += 3;
        }
    }
    // For a set block at 0x80200000, a vertex load of 0x01000020 becomes 0x80200000 + 40 + 0x20 =
    // 0x80200048: the 0x20th byte of the vertices, which start after the 40-byte header.
    if (h->displayList != nullptr)
        level_relocateList(h->displayList, end, base, base + LEVEL_SCENE_BLOCK_HEADER - DL_SEGMENT1_BIAS, sceneSet);
}

// Whether the display list named by a scene block's header (an offset from
// the file) ends inside the block: the relocation walk stops at the block's
// end, but the texture look-up that follows walks on to an end command. The
// block is converted, not yet relocated.
static bool level_sceneListEnds(const u8* block, u32 size) {
    u32 list = level_address(((const SceneBlockHeader*)block)->displayList);
    // Testing at < size first keeps size - at from wrapping round when the list's offset lies past
    // the end of the block.
    for (u32 at = list; at < size && size - at >= sizeof(DisplayListCommand); at += sizeof(DisplayListCommand)) {
        u32 w0;
        memcpy(&w0, block + at, 4);
        if (w0 >> 24 == DL_OP_ENDDL) return true;
    }
    return false;
}

static u8 level_countRecords(const u32* records) {
    u32 n = 0;
    if (records != nullptr)
        while (records[3 * n] != 0) n++;
    return (u8)n;
}

// Works in two passes: the first checks and converts every block, the second relocates them and
// fills the sets. A bad block stops the program with the map and block number before anything uses
// its contents.
void level_loadSceneBlocks(s32 map) {
    if (map >= (s32)LEVEL_SCENE_MAPS) map = 0;
    s32 count = 0;
    u32 loaded = 0;
    level_sceneTable = rom_loadAssetTable(&loaded, 0, &count, 3, 2, 4, map);
    // Without a table the count is forced to 0, so both loops are skipped and all four sets end up
    // cleared.
    if (level_sceneTable == nullptr) count = 0;
    if (count > (s32)LEVEL_SCENE_BLOCKS_MAX)
        port_fatal("level_loadSceneBlocks: map %d has %d scene blocks, at most %u", map, count, LEVEL_SCENE_BLOCKS_MAX);
    // The bounds test comes before the conversion, which is handed the entry's address and size as
    // they stand.
    for (s32 i = 0; i < count; i++) {
        const AssetDirEntry* e = &level_sceneTable[i];
        if (!rom_entryInTable(level_sceneTable, loaded, e))
            port_fatal("level_loadSceneBlocks: map %d: scene block %d at %X+%X lies outside its table of %X bytes", map,
                       i, rom_entryOffset(level_sceneTable, e), e->sizeFlags, loaded);
        port_convert_level_model((void*)(uintptr_t)e->offset, e->sizeFlags);
    }
    // A map may have fewer than four blocks, so sets 1 to 3 are cleared to keep nothing of the
    // last map. Set 0 is cleared here only when there are no blocks; otherwise it is left for
    // block 0 to fill.
    memset(&level_sceneSets[1], 0, sizeof(SceneSet) * (LEVEL_SCENE_SETS - 1));
    if (count == 0) memset(&level_sceneSets[0], 0, sizeof(SceneSet));
    texture_resetTable();
    level_sceneBlockCount = (u8)count;
    // Clearing both arrays first gives a block skipped below for its null address a null record
    // table and a count of 0.
    memset(level_sceneRecords, 0, sizeof level_sceneRecords);
    memset(level_sceneRecordCounts, 0, sizeof level_sceneRecordCounts);
    level_specialData = nullptr;

    for (s32 i = 0; i < count; i++) {
        u8* block = (u8*)(uintptr_t)level_sceneTable[i].offset;
        if (block == nullptr) continue;
        bool isSet = i < (s32)LEVEL_SCENE_SETS;
        const SceneBlockHeader* header = (const SceneBlockHeader*)block;
        // This check has to come before relocation, while displayList is still an offset from the
        // start of the block.
        if (header->displayList != nullptr && !level_sceneListEnds(block, level_sceneTable[i].sizeFlags))
            port_fatal("level_loadSceneBlocks: map %d: scene block %d: its display list at +%X does not end inside its "
                       "%X bytes",
                       map, i, level_address(header->displayList), level_sceneTable[i].sizeFlags);
        level_relocateSceneBlock(block, level_sceneTable[i].sizeFlags, isSet);
        const SceneBlockHeader* h = (const SceneBlockHeader*)block;
        level_sceneRecords[i] = h->records;
        level_sceneRecordCounts[i] = level_countRecords(h->records);
        // Blocks from the fifth on are relocated and have their records noted, but make no scene
        // set and have no textures resolved here.
        if (!isSet) continue;
        SceneSet* set = &level_sceneSets[i];
        set->displayList = h->displayList;
        set->vertices = block + LEVEL_SCENE_BLOCK_HEADER;
        // The vertices fill the space between the header and the display list. With the list at
        // offset 616, (616 - 40) / 16 gives 36 vertices.
        set->vertexCount = (u32)((u8*)h->displayList - set->vertices) / LEVEL_SCENE_VERTEX_SIZE;
        set->data = h->second;
        if (i == 0 && h->third != nullptr) level_specialData = (u8*)h->third + LEVEL_SCENE_SPECIAL_OFFSET;
        texture_resolveDisplayList(set->displayList, 1, 1, TEXTURE_PRIORITY_LEVEL, nullptr);
    }

    // List numbers start at 1 and 0 means no preload, hence the list - 1 below. A negative texture
    // id ends a list.
    u8 list = level_descriptor != nullptr ? level_descriptor->preloadList : 0;
    if (list != 0) {
        if (level_texturePreloadLists == nullptr) {
            port_left_out("level_texturePreloadLists");
        } else {
            for (const s16* id = level_texturePreloadLists[list - 1]; *id >= 0; id++)
                texture_getAddress(*id, nullptr, LEVEL_PRIORITY_PRELOAD, 0);
        }
    }
}

// Returns the slot after the one written; a caller that drops the result would overwrite this
// command with its next.
static DisplayListCommand* level_put(DisplayListCommand* gfx, u32 w0, u32 w1) {
    gfx->w0 = w0;
    gfx->w1 = w1;
    return gfx + 1;
}

static DisplayListCommand* level_callList(DisplayListCommand* gfx, const DisplayListCommand* list) {
    return list != nullptr ? level_put(gfx, dl_word(DL_OP_DL), level_address(list)) : gfx;
}

DisplayListCommand* level_drawScene(DisplayListCommand* gfx, s32 v) {
    frame_altMicrocode = 1;
    // Bit v of the mask hides view v: a mask of 5 hides views 0 and 2. Skipping leaves out the
    // sets and player_drawExtra, while the view set-up and the lights are still emitted.
    bool skip = cutscene_holdsScene(v) != 0 || (level_sceneHideMask >> v & 1) != 0;
    gfx = view_emitSetup(gfx, v);
    // The level's animated segment textures (when it has them) before any geometry.
    gfx = segtex_bindSegments(gfx);
    u32 lookAt = player_lookAtRecords(v, game_frameParity);
    gfx = level_put(gfx, DL_MOVEMEM_LOOKAT_X, lookAt);
    gfx = level_put(gfx, DL_MOVEMEM_LOOKAT_Y, lookAt + 16);
    view_updateColours(v);
    gfx = view_emitColours(gfx, view_primAlpha, view_envAlpha, v);
    gfx = level_emptyDrawHook(gfx, 0);
    gfx = level_put(gfx, DL_MTX_LOAD_MODELVIEW, level_address(&view_identityMatrix));
    s32 map = (s32)game_currentMap;
    if (map == 19 || map == 20 || map == 26 || map == 51 || map == 53) gfx = levelEnv_drawMapBackdrop(gfx, map, v);
    collision_selectAreaTraced(0);
    if (!lighting_overrideOn) gfx = lighting_emitViewRecord(gfx, v);
    gfx = lighting_emitPlayerLights(gfx, v);
    // Map 5 draws no scene sets in any view.
    bool draw = !skip && map != 5;
    if (draw) {
        const SceneSet* set0 = &level_sceneSets[0];
        if (set0->displayList != nullptr) {
            // Maps 20, 50 and 51 call the whole list of set 0 even with culling on. Elsewhere the
            // view's frustum must be worked out first, since the visible list is built from it.
            if (level_sceneCulling && map != 20 && map != 50 && map != 51) {
                cull_viewFrustum(v, &cull_viewFrusta[v]);
                gfx = port_traced_build_visible_list(set0->displayList, gfx, &cull_viewFrusta[v], 0, 0, 1 << v);
            } else {
                gfx = level_callList(gfx, set0->displayList);
            }
        }
        gfx = view_emitColours(gfx, view_primAlpha, view_envAlpha, v);
        gfx = level_emptyDrawHook(gfx, 0);
        gfx = level_callList(gfx, level_sceneSets[1].displayList);
        gfx = player_drawExtra(gfx);
    }
    gfx = lighting_emitSceneLights(gfx, v);
    // Set 2 is drawn after the scene lights, behind sets 0 and 1 in the list. Set 3 is not drawn
    // in this pass; it serves as the source of collision set 1.
    if (draw) gfx = level_callList(gfx, level_sceneSets[2].displayList);
    gfx = pixelprobe_update(gfx, v);
    return level_put(gfx, dl_word(DL_OP_PIPE_SYNC), 0);
}

void level_setVisibleListArea(s32 triangles) {
    u32 start = heap_decompressArea;
    // One byte a triangle, rounded up to a multiple of 8: 1001 triangles take 1008 bytes. The sum
    // is 64-bit so that a huge count cannot wrap and pass the test against the end of RAM.
    u64 bytes = ((u64)(u32)(triangles < 0 ? 0 : triangles) + 7) & ~(u64)7;
    if (triangles < 0 || start < HEAP_START || (u64)start + bytes > LEVEL_RAM_END) {
        port_trap_status = LEVEL_STATUS_VISIBLE_TRI;
        debug_fatalTrap();
    }
    cull_visibleTriList = start;
    cull_visibleTriListEnd = (u32)(start + bytes);
}

// Triangles are counted before collision_allocSet and added after it, so the two walks must see
// the same list. A null list still begins and commits its set, which is then empty.
static void level_addListSet(s32 set, DisplayListCommand* list) {
    collision_beginSet(set);
    if (list != nullptr) collision_countListTris(list);
    collision_allocSet();
    if (list != nullptr) collision_addTrisFromDisplayList(list);
    collision_commitSet(set);
}

static bool level_propCollides(const Prop* p) {
    return (p->collision & PROP_COLLISION_CLASS_MASK) != PROP_COLLISION_CLASS_NONE && p->displayList != nullptr;
}

void level_buildCollision() {
    // Stays 0 until level_finishCollision has built the trees and loaded the visibility data.
    collision_ready = 0;
    collision_allocTriangles();
    level_addListSet(0, level_sceneSets[0].displayList);
    level_addListSet(1, level_sceneSets[3].displayList);

    collision_beginSet(2);
    // Running index of the first triangle of each prop within set 2: props with 10, 4 and 6
    // triangles start at 0, 10 and 14.
    u32 first = 0;
    for (s32 i = 0; i < prop_count; i++) {
        Prop* p = &prop_array[i];
        if (!level_propCollides(p)) continue;
        s32 n = collision_countListTris(p->displayList);
        p->firstHitPoly = first;
        p->hitPolyCount = (u16)n;
        first += (u32)n;
    }
    collision_allocSet();
    // Raised only while prop triangles are added. This loop must keep the order and the test of
    // the counting loop above, or firstHitPoly would point at another prop's triangles.
    collision_propRelative = 1;
    for (s32 i = 0; i < prop_count; i++)
        if (level_propCollides(&prop_array[i])) collision_addTrisFromDisplayList(prop_array[i].displayList);
    collision_commitSet(2);
    collision_propRelative = 0;

    collision_selectArea(0);
    level_setVisibleListArea(collision_maxSetSize());
    collision_selectArea(2);
}

void level_finishCollision() {
    collision_allocNodes();
    collision_buildNodeTree(0, &collision_mapNodeCount, &collision_mapLeafCount);
    collision_buildNodeTree(1, nullptr, nullptr);
    collision_buildFlatTree(2);
    collision_selectArea(0);
    collision_loadVisibility();
    collision_ready = 1;
}

void level_createExpiryQueue() { level_expiryQueue = expiryqueue_create(LEVEL_EXPIRY_CAPACITY, LEVEL_EXPIRY_PERIOD, 0); }

void level_loadHookA() {}
void level_loadHookB() {}
void level_loadHookC() {}

// Replaces the pointer taken from block 0; the next level_loadSceneBlocks resets it.
void level_setSpecialData(u8* data) { level_specialData = data; }

void level_clearPropWords() {
    // Leaving early on a count of 0 or less keeps a negative count from turning into a huge size
    // in the casts below.
    if (prop_count <= 0) return;
    if (prop_levelWords != nullptr) memset(prop_levelWords, 0, (u32)prop_count * 4);
    if (prop_levelBytes != nullptr) memset(prop_levelBytes, 0, (u32)prop_count);
}
