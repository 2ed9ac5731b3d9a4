// Light services that the placements and the level set-up call.
#pragma once

#include "port.h"

struct Light;

// (x, y, z, intensity, r, g, b, radius, flag, group) -> the light or null.
Light* lighting_createLight(s32 x, s32 y, s32 z, s32 intensity, s32 r, s32 g, s32 b, s32 radius, s32 flag, s32 group);
// Offers an ambient colour with a priority.
void lighting_offerAmbient(s32 r, s32 g, s32 b, s32 priority);
