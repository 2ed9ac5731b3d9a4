// The HUD and the overlay pages are not ported yet.
#include "game/frontend/frontend_pending_draw.h"











DisplayListCommand* overlay_drawPage(DisplayListCommand* gfx) {
    port_not_ported("overlay_drawPage");
    return gfx;
}

DisplayListCommand* overlay_runPage(DisplayListCommand* gfx) {
    port_not_ported("overlay_runPage");
    return gfx;
}
