// The level draw hooks are not ported yet.
#include "game/Effects/effects_pending_draw.h"

DisplayListCommand* sky_drawStarField(DisplayListCommand* gfx, s32, float, float, float, float, float, float) {
    port_not_ported("sky_drawStarField");
    return gfx;
}
