// The sprite drawing is not ported yet.
#include "game/frontend/sprite.h"

DisplayListCommand* sprite_drawScaled(DisplayListCommand* gfx, const void* obj, s32 frame, const void* source, s32 x,
                                      s32 y, s32 flags, s32 b, s32 c, s32 d, s32 quality) {
    port_not_ported("sprite_drawScaled");
    return gfx;
}

DisplayListCommand* sprite_draw(DisplayListCommand* gfx, const SpriteInfo*, s32, SpriteParams*, s32, s32, s32, s32,
                                s32) {
    port_not_ported("sprite_draw");
    return gfx;
}

DisplayListCommand* sprite_drawAtWorld(DisplayListCommand* gfx, const SpriteParams*) {
    port_not_ported("sprite_drawAtWorld");
    return gfx;
}
