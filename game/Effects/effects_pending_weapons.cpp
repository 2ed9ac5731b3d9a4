// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_weapons.h"

Quad* blood_spawnQuad(s32, const s16*, const Vec3f*, s32, float, s32, s32, u32, s32, s32) {
    port_not_ported("blood_spawnQuad");
    return nullptr;
}

void fx_spawnAimedModelParticles(const Vec3f*, const Vec3f*, void*, const Vec3f*, float, float, float, u8,
                                 const RayHit*, Character*, u8, u8, u8, u8, s32, s8, s32, u8, s32, s32) {
    port_not_ported("fx_spawnAimedModelParticles");
}
