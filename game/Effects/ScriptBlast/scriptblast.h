// The scripted blast at a point: debris, a ground mark, rumble and shake,
// rings, a flash, model particles, a blood spurt and a smoke task.
#pragma once

#include "port.h"

struct Vec3f;

void fx_spawnScriptBlast(const Vec3f* position, s32 ownerTag, s32 list);
