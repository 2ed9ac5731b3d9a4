// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/collision/collision_pending_props.h"

s32 cull_sphereInView(const Vec3f*, float) { return (s32)port_not_ported("cull_sphereInView"); }
void collision_findPropsAtPoint(const Vec3f*, s32, s32* countAOut, s32* countBOut) {
    port_not_ported("collision_findPropsAtPoint");
    *countAOut = 0;
    *countBOut = 0;
}
s32 collision_propGroundA(const Vec3f*, GroundHit*, float) { return port_not_ported("collision_propGroundA"); }
s32 collision_propGroundB(const Vec3f*, GroundHit*, float) { return port_not_ported("collision_propGroundB"); }
s32 collision_propCeilingA(const Vec3f*, GroundHit*, float) { return port_not_ported("collision_propCeilingA"); }
s32 collision_propCeilingB(const Vec3f*, GroundHit*, float) { return port_not_ported("collision_propCeilingB"); }

#include "port_ram.h"

GAME_BSS u16 collision_propListA[COLLISION_PROP_LIST];
GAME_BSS u16 collision_propListB[COLLISION_PROP_LIST];
GAME_BSS float character_stepHeight;

s32 collision_findPropsInBox(s32, s32, s32* countBOut, s32, s32, s32, s32, s32) {
    *countBOut = 0;
    return port_not_ported("collision_findPropsInBox");
}
s32 collision_gatherPropGroundTris(s32, s32, s32, const u16*) { return port_not_ported("collision_gatherPropGroundTris"); }
s32 collision_gatherActorGroundTris(s32, s32) { return port_not_ported("collision_gatherActorGroundTris"); }
u32 collision_propSurface(s32, s32) { return (u32)port_not_ported("collision_propSurface"); }
