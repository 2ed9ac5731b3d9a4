// Creators of the other effect files that the blood effects call.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

// 8..12 pieces of particle model 226 at a point.
void fx_chunkBurst(const Vec3f* position, s32 ownerTag, s32 list);
