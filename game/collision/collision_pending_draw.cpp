// The world culling is not ported yet; its limit word lives here until it is.
#include "game/collision/collision_pending_draw.h"

#include "port_ram.h"

GAME_BSS s32 collision_cullLimit;

s32 cull_sphereInViewMatrix(const FloatMatrix*, float, float, float, float, float, float) {
    return port_not_ported("cull_sphereInViewMatrix");
}
