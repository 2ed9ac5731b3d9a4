// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_impacts.h"

void altblood_spawnDrop(float, float, float, const Vec3f*, const Vec3f*, s32, s32, s32, const GroundHit*, s32, s32) {
    port_not_ported("altblood_spawnDrop");
}
void curve_spawnParabola(const s16* const*, s32, s32, s32, float, float, float, s32, s32, s32, s32, s32, s32) {
    port_not_ported("curve_spawnParabola");
}
