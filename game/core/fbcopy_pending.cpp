// The frame-buffer copy and blur effects are not ported yet; the trail's
// pass byte lives here until they are.
#include "game/core/fbcopy_pending.h"

#include "port_ram.h"

GAME_BSS u8 fbcopy_pass;

DisplayListCommand* fbcopy_draw(DisplayListCommand* gfx) {
    port_not_ported("fbcopy_draw");
    return gfx;
}

DisplayListCommand* fbcopy_drawAsTexture(DisplayListCommand* gfx, void*) {
    port_not_ported("fbcopy_drawAsTexture");
    return gfx;
}

void fbcopy_blurFrame(void*) { port_not_ported("fbcopy_blurFrame"); }
