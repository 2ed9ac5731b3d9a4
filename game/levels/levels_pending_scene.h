// What the level module provides to the scene blocks and props: the static
// prop-kind and model-kind tables, the prop routines recognised at load, the
// prop matrix builder, the texture preload lists, two level rules and
// the draw hooks of the scene pass.
#pragma once

#include "game/core/math_vec.h"
#include "game/core/prop.h"
#include "gfx/gfx_dl.h"
#include "port.h"

// The static tables (null until the level module provides them).
extern const PropKindEntry* level_propKindTable;
extern const PropModelDefaults* level_propModelDefaults;
// Preload lists by index (1 on): texture ids ending with -1.
extern const s16* const* level_texturePreloadLists;
struct Player;
// Level rules of the levels module (rows of levelRuleTable).
void levelRule16(Player* player, s32 map, u32* state);
void level_rule24(Player* player, s32 map, u32* state);

void prop_startLinkedEffect(Prop* prop);
void prop_scrollTexture(Prop* prop);
// An empty hook of the scene pass: returns the position unchanged.
DisplayListCommand* level_emptyDrawHook(DisplayListCommand* gfx, s32 arg);
// The map's own backdrop of the scene pass (maps 19, 20, 26, 51 and 53).
DisplayListCommand* levelEnv_drawMapBackdrop(DisplayListCommand* gfx, s32 map, s32 v);
