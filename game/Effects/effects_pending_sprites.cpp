// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_sprites.h"

FxSprite* fxsprite_createWhite(FxSpriteTemplate*, s32, s32, s32, s32, s32, s32, s32, s32) {
    port_not_ported("fxsprite_createWhite");
    return nullptr;
}
void fxsprite_kill(ObjectHeader*) { port_not_ported("fxsprite_kill"); }
void fxsprite_delete(ObjectHeader*) { port_not_ported("fxsprite_delete"); }
void* fxutil_getFrameBlock(void**, s32, s32, s32*) {
    port_not_ported("fxutil_getFrameBlock");
    return nullptr;
}
