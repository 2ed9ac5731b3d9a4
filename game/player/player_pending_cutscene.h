// The player services the cutscene player calls.
#pragma once

#include "game/player/action.h"
#include "game/player/player_camera.h"
#include "game/player/player_events.h"
#include "port.h"

struct Character;
struct Player;
struct Prop;

