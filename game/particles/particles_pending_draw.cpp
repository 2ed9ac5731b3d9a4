// The lights, glows and screen tints are not ported yet.
#include "game/particles/particles_pending_draw.h"

void lighting_clearFrame() { port_not_ported("lighting_clearFrame"); }

DisplayListCommand* lighting_emitViewLights(DisplayListCommand* gfx, s32) {
    port_not_ported("lighting_emitViewLights");
    return gfx;
}

void lighting_updatePlayerLight(s32) { port_not_ported("lighting_updatePlayerLight"); }

DisplayListCommand* glow_draw(DisplayListCommand* gfx, u32) {
    port_not_ported("glow_draw");
    return gfx;
}

DisplayListCommand* screentint_draw(DisplayListCommand* gfx) {
    port_not_ported("screentint_draw");
    return gfx;
}
