// The props in collision, not ported yet: the search of the props at a point
// and the probes over their hit polygons.
#pragma once

#include "port.h"

struct GroundHit;
struct Vec3f;

// Fills prop lists A and B with the props whose boxes hold the point.
void collision_findPropsAtPoint(const Vec3f* point, s32 skipProp, s32* countAOut, s32* countBOut);
s32 collision_propGroundA(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propGroundB(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propCeilingA(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propCeilingB(const Vec3f* point, GroundHit* hit, float limit);
