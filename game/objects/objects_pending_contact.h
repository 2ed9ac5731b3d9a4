// Effect services of the second effect subsystem that the footsteps call,
// not built yet.
#pragma once

#include <cstddef>

#include "game/Effects/Scatter/scatter.h"
#include "game/core/math_vec.h"
#include "port.h"

// The record of a burst of object lines in a cone, in its field order.
struct BurstLineParams {
    s32 countMin, countRange;
    Vec3f point;
    float spreadA, spreadB;
    u32 colour;
    s16 pitchMin, pitchRange;
    float speedMin, speedRange;
    float sizeMin, gravity, spinMin, spinRange;
    s16 life, widthA, widthB;
    u16 pad;
};
static_assert(sizeof(BurstLineParams) == 68);

void burst_linesInCone(const BurstLineParams* params, s32 ownerTag, s32 list);
