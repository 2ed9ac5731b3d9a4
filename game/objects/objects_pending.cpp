// The effect kinds are not ported yet.
#include "game/objects/objects_pending.h"

void occlusion_nextCharacter() { port_not_ported("occlusion_nextCharacter"); }
s32 occlusion_isHidden(Character*, s32) { return port_not_ported("occlusion_isHidden"); }
DisplayListCommand* character_kindEyeTiles(DisplayListCommand* gfx, Character*) {
    port_not_ported("character_kindEyeTiles");
    return gfx;
}
void fxutil_cutsceneLightHook(Player*, s32, u32*) { port_not_ported("fxutil_cutsceneLightHook"); }
void fxutil_puffAt(const Vec3f*, s32, s32) { port_not_ported("fxutil_puffAt"); }
