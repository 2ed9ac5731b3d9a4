// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_menus.h"

#include "port_ram.h"

GAME_BSS2 void* overlay_pauseModel;

void frontend_startMatch() { port_not_ported("frontend_startMatch"); }
DisplayListCommand* overlay_pauseScreen(DisplayListCommand* gfx) {
    port_not_ported("overlay_pauseScreen");
    return gfx;
}
DisplayListCommand* overlay_drawMatchTable(DisplayListCommand* gfx, s32, s32, s32) {
    port_not_ported("overlay_drawMatchTable");
    return gfx;
}
void frontend_drawSettingsWheel(s32) { port_not_ported("frontend_drawSettingsWheel"); }
