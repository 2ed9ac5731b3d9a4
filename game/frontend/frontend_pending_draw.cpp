// The HUD and the overlay pages are not ported yet.
#include "game/frontend/frontend_pending_draw.h"









void hud_update() { port_not_ported("hud_update"); }

DisplayListCommand* hud_draw(DisplayListCommand* gfx) {
    port_not_ported("hud_draw");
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
