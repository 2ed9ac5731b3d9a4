// The text printer is not ported yet.
#include "game/frontend/text.h"

void text_resetQueue() { port_not_ported("text_resetQueue"); }

void font_measureString(const char*, s32* width, s32* height, s32* rise) {
    port_not_ported("font_measureString");
    *width = *height = *rise = 0;
}

DisplayListCommand* font_drawString(DisplayListCommand* gfx, const char*, u8, u8, u8, u8, s32, float, float, float,
                                    float) {
    port_not_ported("font_drawString");
    return gfx;
}
