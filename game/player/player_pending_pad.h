// Player services that the rumble code calls.
#pragma once

#include "game/player/player_camera.h"
#include "port.h"

