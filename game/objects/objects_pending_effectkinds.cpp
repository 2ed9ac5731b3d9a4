// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_effectkinds.h"

void* quad_spawnAttached(const GroundHit*, const Vec3f*, float, s32, s32, u32, u32, s32, u32, u32, u32, s32) {
    port_not_ported("quad_spawnAttached");
    return nullptr;
}
