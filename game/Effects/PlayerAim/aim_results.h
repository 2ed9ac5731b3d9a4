// Per player what the aiming code found along the player's aim: the heading
// and pitch keys it was computed for, the ricochet chance in percent, the
// point hit and the surface's normal there.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct PlayerAimResult {
    s16 headingKey;
    s8 pitchKey;
    u8 ricochetChance;
    Vec3f point;
    Vec3f normal;
};
static_assert(sizeof(PlayerAimResult) == 28);
static_assert(offsetof(PlayerAimResult, point) == 4);
static_assert(offsetof(PlayerAimResult, normal) == 16);
extern PlayerAimResult fx_playerAimResults[4];
