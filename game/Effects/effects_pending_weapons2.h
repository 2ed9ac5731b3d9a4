// Explosion pieces of the weapons' explosions that the impact effects call.
#pragma once

#include "game/core/math_vec.h"
#include "game/objects/burst_ring.h"
#include "port.h"

// The explosion ring set: the disc's normal and radius record and its ring
// parameters (the caller sets the centre); radiusOut gets the disc radius.
void weapon_explosionRingParams(BurstRingNormalRecord* record, float* radiusOut);
// A smoke column (a particle source task) at the point.
void explosion_smokeTask(const Vec3f* point, s32 ownerTag, s32 list);
