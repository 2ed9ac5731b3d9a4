// The effect kinds are not ported yet.
#include "game/objects/objects_pending.h"

// Each routine passes its own name to port_not_ported; the eye-tile one then returns the caller's
// list pointer unchanged, with no commands added.
DisplayListCommand* character_kindEyeTiles(DisplayListCommand* gfx, Character*) {
    port_not_ported("character_kindEyeTiles");
    return gfx;
}
void fxutil_cutsceneLightHook(Player*, s32, u32*) { port_not_ported("fxutil_cutsceneLightHook"); }
void fxutil_puffAt(const Vec3f*, s32, s32) { port_not_ported("fxutil_puffAt"); }
void fxutil_killWithSound(void*) { port_not_ported("fxutil_killWithSound"); }
