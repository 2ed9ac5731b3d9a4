// The fades, zooms, HUD, overlay pages and text queue are not ported yet.
#include "game/frontend/frontend_pending_draw.h"

void fade_tick(s32) { port_not_ported("fade_tick"); }

s32 fade_isDone(s32) {
    port_not_ported("fade_isDone");
    return 1;
}

s32 fade_isOpaque(s32) {
    port_not_ported("fade_isOpaque");
    return 0;
}

DisplayListCommand* fade_drawPulse(DisplayListCommand* gfx) {
    port_not_ported("fade_drawPulse");
    return gfx;
}

DisplayListCommand* fade_emitTint(DisplayListCommand* gfx, s32) {
    port_not_ported("fade_emitTint");
    return gfx;
}

DisplayListCommand* fade_emit(DisplayListCommand* gfx, s32) {
    port_not_ported("fade_emit");
    return gfx;
}

DisplayListCommand* viewzoom_drawMask(DisplayListCommand* gfx) {
    port_not_ported("viewzoom_drawMask");
    return gfx;
}

DisplayListCommand* viewzoom_draw(DisplayListCommand* gfx, s32) {
    port_not_ported("viewzoom_draw");
    return gfx;
}

void hud_update() { port_not_ported("hud_update"); }

DisplayListCommand* hud_draw(DisplayListCommand* gfx) {
    port_not_ported("hud_draw");
    return gfx;
}

DisplayListCommand* sprite_emitRenderState(DisplayListCommand* gfx) {
    port_not_ported("sprite_emitRenderState");
    return gfx;
}

DisplayListCommand* overlay_drawPage(DisplayListCommand* gfx) {
    port_not_ported("overlay_drawPage");
    return gfx;
}

DisplayListCommand* overlay_runPage(DisplayListCommand* gfx) {
    port_not_ported("overlay_runPage");
    return gfx;
}

DisplayListCommand* text_drawQueue(DisplayListCommand* gfx) {
    port_not_ported("text_drawQueue");
    return gfx;
}
