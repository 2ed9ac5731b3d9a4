// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_characters.h"

s32 level_playerSpawnByte(s32) { return port_not_ported("level_playerSpawnByte"); }
s32 level_playerWord() { return port_not_ported("level_playerWord"); }

DisplayListCommand* attach_drawAll(DisplayListCommand* gfx, s32, s32) {
    port_not_ported("attach_drawAll");
    return gfx;
}
DisplayListCommand* attach_drawForCharacter(DisplayListCommand* gfx, Character*, s32, s32) {
    port_not_ported("attach_drawForCharacter");
    return gfx;
}
void face_updateShapeBlend(s32, s32, s32) { port_not_ported("face_updateShapeBlend"); }
void attach_toJoint(Character*, Character*, s32, s32, s32, s32) { port_not_ported("attach_toJoint"); }
