// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/collision/collision_pending_characters.h"

s32 cull_sphereInView(float, float, float, float, float) { return port_not_ported("cull_sphereInView"); }

s32 cull_sphereInView(s32, const FloatMatrix*, float, float, float, float, float, float) {
    return port_not_ported("cull_sphereInView");
}
void collision_updateActorHitMesh(Character*) { port_not_ported("collision_updateActorHitMesh"); }
#include "port_ram.h"

GAME_BSS2 u16 collision_ledgeFlags[COLLISION_LEDGE_SLOTS];
