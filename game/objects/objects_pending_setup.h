// Effect services that the area spawners call.
#pragma once

#include "game/core/math_vec.h"
#include "game/objects/objects_pending_cutscene.h"
#include "port.h"

// The spark flash at a point is in game/objects/weapons/explosion.h (the
// cutscene's form takes a character's joint).
#include "game/objects/weapons/explosion.h"
