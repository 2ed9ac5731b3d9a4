// The props in collision, not ported yet: the search of the props at a point
// and the probes over their hit polygons; and the view culling that the
// props' visibility pass calls.
#pragma once

#include "game/core/math_vec.h"
#include "port.h"

struct GroundHit;

// Fills prop lists A and B with the props whose boxes hold the point.
void collision_findPropsAtPoint(const Vec3f* point, s32 skipProp, s32* countAOut, s32* countBOut);
s32 collision_propGroundA(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propGroundB(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propCeilingA(const Vec3f* point, GroundHit* hit, float limit);
s32 collision_propCeilingB(const Vec3f* point, GroundHit* hit, float limit);

enum : u32 { COLLISION_PROP_LIST = 40 };
// Prop lists A (colliding props of mode 0) and B (modes 2 and 3).
extern u16 collision_propListA[COLLISION_PROP_LIST];
extern u16 collision_propListB[COLLISION_PROP_LIST];
// The level's character step height (set at level load by the characters).
extern float character_stepHeight;

// Fills lists A and B with the props in the box; A's count, B's in countBOut.
s32 collision_findPropsInBox(s32 x1, s32 z1, s32* countBOut, s32 skip, s32 x2, s32 z2, s32 yLow, s32 yHigh);
// The candidates of the listed props' hit polygons under (x, z); their count.
s32 collision_gatherPropGroundTris(s32 x, s32 z, s32 propCount, const u16* propIndexList);
// The candidates of the characters' hit meshes under (x, z); their count.
s32 collision_gatherActorGroundTris(s32 x, s32 z);
// A prop's surface word for one of its hit triangles (set 2 index).
u32 collision_propSurface(s32 prop, s32 triangle);

// 0 when the sphere lies outside the current view, else its distance
// (negative values count by their magnitude).
s32 cull_sphereInView(const Vec3f* position, float radius);
