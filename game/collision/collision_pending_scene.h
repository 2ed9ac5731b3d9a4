// The world collision's set-up steps and queries that the level's scene
// blocks and props drive at level load and in the scene pass.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

extern u8 collision_ready;               // set once the level's collision is built
extern u32 cull_visibleTriList;          // the visible-triangle list area (game address)
extern u32 cull_visibleTriListEnd;

void collision_allocTriangles();
void collision_beginSet(s32 set);
s32 collision_countListTris(DisplayListCommand* displayList);
void collision_allocSet();
void collision_addTrisFromDisplayList(DisplayListCommand* displayList);
void collision_commitSet(s32 set);
s32 collision_maxSetSize();
void collision_allocNodes();
void collision_buildNodeTree(s32 set, s32* outA, s32* outB);
void collision_buildFlatTree(s32 set);
void collision_loadVisibility();
// temporary 1 (the level load): the triangle bounds only, no buffer kept.
void collision_transformPropTris(s32 count, u8* indexList, s32 temporary);
s32 collision_findFloor(float x, float y, float z, float top, float bottom, s32 flags, u32* floor, u32* surface);
void collision_selectAreaTraced(s32 area);
DisplayListCommand* gfx_copyLevelDlCulled(DisplayListCommand* source, DisplayListCommand* gfx, void* frustum,
                                          s32 unusedA, s32 unusedB, s32 viewBit);
