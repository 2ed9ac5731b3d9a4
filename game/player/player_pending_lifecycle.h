// Player services that the level lifecycle calls.
#pragma once

#include "game/player/player_camera.h"
#include "port.h"
#include "game/player/player_pending_draw.h"

#include "game/player/player_setup.h"

