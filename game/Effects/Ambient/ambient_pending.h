// Services of the blast that other effect files provide.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

// A blood drop particle with random sizes.
void blood_spawnDrop(s32 life, s32 alpha, const float* position, s32 viewMask, float size, s32 ownerTag, s32 list);
