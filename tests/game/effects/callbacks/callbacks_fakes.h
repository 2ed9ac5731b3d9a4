// The shared state of the effect-callback tests' fakes.
#pragma once

#include "game/collision/collision_world.h"
#include "game/player/player_record.h"
#include "port.h"

// The height every ground query answers.
extern s32 callbacks_floor;
