// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/collision/collision_pending_props.h"

void collision_findPropsAtPoint(const Vec3f*, s32, s32* countAOut, s32* countBOut) {
    port_not_ported("collision_findPropsAtPoint");
    *countAOut = 0;
    *countBOut = 0;
}
s32 collision_propGroundA(const Vec3f*, GroundHit*, float) { return port_not_ported("collision_propGroundA"); }
s32 collision_propGroundB(const Vec3f*, GroundHit*, float) { return port_not_ported("collision_propGroundB"); }
s32 collision_propCeilingA(const Vec3f*, GroundHit*, float) { return port_not_ported("collision_propCeilingA"); }
s32 collision_propCeilingB(const Vec3f*, GroundHit*, float) { return port_not_ported("collision_propCeilingB"); }
