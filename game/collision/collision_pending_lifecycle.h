// Collision and trigger services that the level lifecycle calls.
#pragma once

#include "port.h"
#include "game/collision/collision_pending_draw.h"
#include "game/collision/collision_pending_scene.h"
#include "game/collision/cylinder.h"
#include "game/collision/trigger.h"
