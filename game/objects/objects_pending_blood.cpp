// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_blood.h"

// Each routine ignores its arguments and passes its own name to port_not_ported. The two that
// return a pointer give null once that call returns, so a caller must test the result before using
// it.
void* partmodel_spawnPresetA(const Vec3f*, const Vec3f*, float, float, float, const Vec3f*, float, float, float, s32,
                             s32, s32, s32, s32, s32, s32) {
    port_not_ported("partmodel_spawnPresetA");
    return nullptr;
}
void* partmodel_spawnPresetB(const Vec3f*, const Vec3f*, float, float, float, const Vec3f*, float, float, float, s32,
                             s32, s32, s32, s32, s32, s32) {
    port_not_ported("partmodel_spawnPresetB");
    return nullptr;
}
// Returns nothing, so a caller cannot tell from it whether drops were made.
void altblood_spawnDrops(const Vec3f*, const GroundHit*, s32, s32) { port_not_ported("altblood_spawnDrops"); }
void altblood_spawnBurst(const Vec3f*, const Vec3f*, const Vec3f*, s32, s32, s32, s32, s32) {
    port_not_ported("altblood_spawnBurst");
}
void fx_spawnLandingBurst(s32, s32, s32, s32, const Vec3f*, float, float, float, float, float, s32, s32) {
    port_not_ported("fx_spawnLandingBurst");
}
