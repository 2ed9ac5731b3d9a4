// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_effects.h"

void dbobj_spawnPieceToward(float, const Vec3f*, const Vec3f*, s32, float, float, s32, s32, s32) {
    port_not_ported("dbobj_spawnPieceToward");
}
