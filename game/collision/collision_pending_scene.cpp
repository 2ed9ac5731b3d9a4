#include "game/collision/collision_pending_scene.h"

#include "port_ram.h"

void collision_transformPropTris(s32 count, u8* indexList, s32 temporary) {
    port_not_ported("collision_transformPropTris");
}
DisplayListCommand* gfx_copyLevelDlCulled(DisplayListCommand* source, DisplayListCommand* gfx, void* frustum,
                                          s32 unusedA, s32 unusedB, s32 viewBit) {
    port_not_ported("gfx_copyLevelDlCulled");
    return gfx;
}
