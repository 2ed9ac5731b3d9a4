// The level drawing services are not ported yet.
#include "game/levels/levels_pending_draw.h"

DisplayListCommand* scenery_emit(DisplayListCommand* gfx, s32) {
    port_not_ported("scenery_emit");
    return gfx;
}

void scenery_endFrame() { port_not_ported("scenery_endFrame"); }
