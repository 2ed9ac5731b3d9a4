// The Characters' drawing is not ported yet.
#include "game/characters/characters_pending_draw.h"

#include "port_ram.h"

GAME_BSS u8 character_viewLightColours[4][2][3];

DisplayListCommand* shadow_drawAll(DisplayListCommand* gfx, s32) {
    port_not_ported("shadow_drawAll");
    return gfx;
}

DisplayListCommand* character_drawAll(DisplayListCommand* gfx, s32, s32) {
    port_not_ported("character_drawAll");
    return gfx;
}

DisplayListCommand* character_drawSurfaceEntriesB(DisplayListCommand* gfx, s32) {
    port_not_ported("character_drawSurfaceEntriesB");
    return gfx;
}

DisplayListCommand* character_drawOutOfPlayPicture(DisplayListCommand* gfx, s32) {
    port_not_ported("character_drawOutOfPlayPicture");
    return gfx;
}

void character_updateExtras() { port_not_ported("character_updateExtras"); }
void character_endDrawFrame() { port_not_ported("character_endDrawFrame"); }
void jointHook_lookHumanoid(float* matrices) { port_not_ported("jointHook_lookHumanoid"); }
void jointHook_lookCreature(float* matrices) { port_not_ported("jointHook_lookCreature"); }
void jointHook_pinJoint(float* matrices) { port_not_ported("jointHook_pinJoint"); }
void jointHook_scaleJoint(float* matrices) { port_not_ported("jointHook_scaleJoint"); }
void jointHook_lookAndScale(float* matrices) { port_not_ported("jointHook_lookAndScale"); }
void character_setChainAnimFlags(Character* ch) { port_not_ported("character_setChainAnimFlags"); }
void character_buildPose(AnimationState* state, PoseAdjustment* list) { port_not_ported("character_buildPose"); }
