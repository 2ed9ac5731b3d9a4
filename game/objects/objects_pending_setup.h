// Effect services that the area spawners call.
#pragma once

#include "game/core/math_vec.h"
#include "game/objects/objects_pending_cutscene.h"
#include "port.h"

// A spark flash at a point (the cutscene's form takes a character's joint).
void burst_presetSparkFlash(const Vec3f* point, s32 ownerTag, s32 list);
