// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_contact.h"

s32 particle_pickSprite(s32) { return port_not_ported("particle_pickSprite"); }
void* particle_spawnColouredQuad(s32, s32, const s16*, const Vec3f*, float, s32, s32) {
    return (void*)(uintptr_t)port_not_ported("particle_spawnColouredQuad");
}
