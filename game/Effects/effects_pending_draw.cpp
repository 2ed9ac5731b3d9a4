// The level draw hooks are not ported yet.
#include "game/Effects/effects_pending_draw.h"

DisplayListCommand* levelfx_drawHookA(DisplayListCommand* gfx, u32, s32) {
    port_not_ported("levelfx_drawHookA");
    return gfx;
}

DisplayListCommand* levelfx_drawHookB(DisplayListCommand* gfx, u32, s32) {
    port_not_ported("levelfx_drawHookB");
    return gfx;
}

DisplayListCommand* sky_drawStarField(DisplayListCommand* gfx, s32, float, float, float, float, float, float) {
    port_not_ported("sky_drawStarField");
    return gfx;
}
