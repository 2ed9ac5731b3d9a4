// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_weapons.h"

void fx_spawnAimedModelParticles(const Vec3f*, const Vec3f*, void*, const Vec3f*, float, float, float, u8,
                                 const RayHit*, Character*, u8, u8, u8, u8, s32, s8, s32, u8, s32, s32) {
    port_not_ported("fx_spawnAimedModelParticles");
}
