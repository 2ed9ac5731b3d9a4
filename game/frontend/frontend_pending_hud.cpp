// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_hud.h"

DisplayListCommand* hud_drawScorePanel(DisplayListCommand* gfx) {
    port_not_ported("hud_drawScorePanel");
    return gfx;
}

DisplayListCommand* hud_drawRadar(DisplayListCommand* gfx, s32, const s16*, s32, s32) {
    port_not_ported("hud_drawRadar");
    return gfx;
}
