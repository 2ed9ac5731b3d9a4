// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/lighting_pending_effectkinds.h"

void* particle_spawnSystemPreset(const Vec3f*, const Vec3f*, s32, s32, float, float, float, float, s32, s32, s32, s32,
                                 void*, s32, s32, s32, s32, s32) {
    port_not_ported("particle_spawnSystemPreset");
    return nullptr;
}
