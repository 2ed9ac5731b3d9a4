// The stand-ins of the pickup tests: the dynamic model of a model effect
// (its data lies on a mapped cartridge) and the collision map's nodes; and
// the state the real routines read, readied for each test.
#include "pickup_fakes.h"

#include <cstring>

#include "game/characters/character.h"
#include "game/collision/collision_nodes.h"
#include "game/collision/collision_world.h"
#include "game/core/heap.h"
#include "game/frontend/fade.h"
#include "game/levels/dynmodel.h"
#include "game/levels/player_stats.h"
#include "game/objects/partmodel.h"
#include "port_heap_hooks.h"
#include "support/effect_harness.h"

enum : s32 { PICKUP_REMAINS_MODEL = 38 };  // the model a collected pickup leaves

// Kept: a dynamic model's data loads from a mapped cartridge, which these
// tests do not have: the model is not found (the effect lives without it).
s32 dynmodel_create(s32, u32** displayLists, s32* partCount, void** modelData, u32* fifthWord, JointRecord**, s32*,
                    DynModelInstance** out) {
    *out = nullptr;
    if (displayLists != nullptr) *displayLists = nullptr;
    if (partCount != nullptr) *partCount = 0;
    if (modelData != nullptr) *modelData = nullptr;
    if (fifthWord != nullptr) *fifthWord = 0;
    return 1;
}
// Kept: no level collision map is loaded; there is no node to select.
void collision_selectAreaTraced(s32) {}
CollisionNode* collision_findNode(s32, s32) { return nullptr; }

void pickup_fakes_reset() {
    memset(&player_block, 0, sizeof player_block);
    player_block.presenceMask = 1;
    memset(fade_views, 0, sizeof fade_views);  // no fade (alpha 0), no zoom
    fade_views[0].duration = 0;
    // The remains' model, loaded and in use (a block holding only the end of
    // its list), so that spawning them reads no cartridge.
    partmodel_resetModels();
    fx_modelLoaded(PICKUP_REMAINS_MODEL);
}
