// Collision and trigger services that the level lifecycle calls.
#pragma once

#include "port.h"
#include "game/collision/collision_pending_draw.h"
#include "game/collision/collision_pending_scene.h"

extern u32 trigger_list;  // head of the trigger list

void collision_updateViewNode(s32 v);
void trigger_updateAll();
s32 collision_loadCylinderSets(s32 map);
