/*
 * Hands the routine's name to port_not_ported and uses no argument.
 */
#include "game/collision/collision_pending_scene.h"

#include "port_ram.h"

void collision_transformPropTris(s32 count, u8* indexList, s32 temporary) {
    port_not_ported("collision_transformPropTris");
}
