// The ground height under a point, as the message handlers and cutscene
// events place things on it: a fresh ground record probed from the point
// down to the lowest height; -10000 when there is no ground.
#pragma once

#include "game/collision/collision_ground.h"
#include "game/core/math_vec.h"

inline float flow_groundHeight(float x, float y, float z) {
    GroundHit hit = {};
    Vec3f at = {x, y, z};
    return collision_findGround(&at, 0, &hit, GROUND_NONE) ? hit.height : GROUND_NONE;
}
