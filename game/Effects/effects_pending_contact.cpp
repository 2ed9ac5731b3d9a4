// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_contact.h"

void surface_startEffect(StateWatch*) { port_not_ported("surface_startEffect"); }
void statewatch_releaseHookObjects(StateWatch*) { port_not_ported("statewatch_releaseHookObjects"); }
void* bubble_spawn(const Vec3f*, const Vec3f*) { return (void*)(uintptr_t)port_not_ported("bubble_spawn"); }
void* bubble_spawnDrifting(const Vec3f*, const Vec3f*, const GroundHit*, s32, s32, s32, float, float, float, s32,
                           s32) {
    return (void*)(uintptr_t)port_not_ported("bubble_spawnDrifting");
}
