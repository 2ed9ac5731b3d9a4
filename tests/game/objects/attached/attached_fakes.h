/*
 * Holds what the scripted world ray returns and counts its casts.
 */
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct AttachedFakes {
    s32 rays = 0;
    bool rayHits = false;
    Vec3f hit = {0, 0, 0};
    s16 polygon[9] = {0, 0, 0, 100, 0, 0, 0, 0, 100};
};
extern AttachedFakes afakes;
