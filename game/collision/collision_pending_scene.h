// The world collision's steps and queries that the level's scene blocks and
// props drive at level load and in the scene pass, not ported yet.
#pragma once

#include "game/collision/collision_cull.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "gfx/gfx_dl.h"
#include "port.h"

// temporary 1 (the level load): the triangle bounds only, no buffer kept.
void collision_transformPropTris(s32 count, u8* indexList, s32 temporary);
