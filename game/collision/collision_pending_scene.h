// The world collision's steps and queries that the level's scene blocks and
// props drive at level load and in the scene pass, not ported yet.
#pragma once

#include "game/collision/collision_cull.h"
#include "game/collision/collision_floor.h"
#include "game/collision/collision_props.h"
#include "game/collision/collision_visibility.h"
#include "game/collision/collision_world.h"
#include "gfx/gfx_dl.h"
#include "port.h"
