#include "game/collision/collision_pending_scene.h"

#include "port_ram.h"

GAME_BSS u8 collision_ready;
GAME_BSS u32 cull_visibleTriList;
GAME_BSS u32 cull_visibleTriListEnd;

void collision_allocTriangles() { port_not_ported("collision_allocTriangles"); }
void collision_beginSet(s32 set) { port_not_ported("collision_beginSet"); }
s32 collision_countListTris(DisplayListCommand* displayList) { return port_not_ported("collision_countListTris"); }
void collision_allocSet() { port_not_ported("collision_allocSet"); }
void collision_addTrisFromDisplayList(DisplayListCommand* displayList) {
    port_not_ported("collision_addTrisFromDisplayList");
}
void collision_commitSet(s32 set) { port_not_ported("collision_commitSet"); }
s32 collision_maxSetSize() { return port_not_ported("collision_maxSetSize"); }
void collision_allocNodes() { port_not_ported("collision_allocNodes"); }
void collision_buildNodeTree(s32 set, s32* outA, s32* outB) { port_not_ported("collision_buildNodeTree"); }
void collision_buildFlatTree(s32 set) { port_not_ported("collision_buildFlatTree"); }
void collision_loadVisibility() { port_not_ported("collision_loadVisibility"); }
void collision_transformPropTris(s32 count, u8* indexList, s32 temporary) {
    port_not_ported("collision_transformPropTris");
}
s32 collision_findFloor(float x, float y, float z, float top, float bottom, s32 flags, u32* floor, u32* surface) {
    return port_not_ported("collision_findFloor");
}
void collision_selectAreaTraced(s32 area) { port_not_ported("collision_selectAreaTraced"); }
DisplayListCommand* gfx_copyLevelDlCulled(DisplayListCommand* source, DisplayListCommand* gfx, void* frustum,
                                          s32 unusedA, s32 unusedB, s32 viewBit) {
    port_not_ported("gfx_copyLevelDlCulled");
    return gfx;
}
