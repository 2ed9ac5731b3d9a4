// Player services that the start points call.
#pragma once

#include "game/player/player_camera.h"
#include "port.h"

struct Character;
struct Player;

