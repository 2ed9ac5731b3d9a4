// The glows and screen tints are not ported yet.
#include "game/particles/particles_pending_draw.h"

DisplayListCommand* glow_draw(DisplayListCommand* gfx, u32) {
    port_not_ported("glow_draw");
    return gfx;
}

DisplayListCommand* screentint_draw(DisplayListCommand* gfx) {
    port_not_ported("screentint_draw");
    return gfx;
}
