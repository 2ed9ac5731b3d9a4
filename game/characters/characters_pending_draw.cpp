// The Characters' drawing is not ported yet.
#include "game/characters/characters_pending_draw.h"

#include "game/characters/character_tint.h"
#include "port_ram.h"

GAME_BSS u8 character_viewLightColours[4][2][3];

DisplayListCommand* character_drawSurfaceEntriesB(DisplayListCommand* gfx, s32) {
    port_not_ported("character_drawSurfaceEntriesB");
    return gfx;
}

void character_updateExtras() { port_not_ported("character_updateExtras"); }
void jointHook_lookHumanoid(float* matrices) { port_not_ported("jointHook_lookHumanoid"); }
void jointHook_lookCreature(float* matrices) { port_not_ported("jointHook_lookCreature"); }
void jointHook_pinJoint(float* matrices) { port_not_ported("jointHook_pinJoint"); }
void jointHook_scaleJoint(float* matrices) { port_not_ported("jointHook_scaleJoint"); }
void jointHook_lookAndScale(float* matrices) { port_not_ported("jointHook_lookAndScale"); }
void character_setChainAnimFlags(Character* ch) { port_not_ported("character_setChainAnimFlags"); }
void character_buildPose(AnimationState* state, PoseAdjustment* list) { port_not_ported("character_buildPose"); }

void character_runJointHooks(s32) { port_not_ported("character_runJointHooks"); }
void character_updateHeadTracking(Character*) { port_not_ported("character_updateHeadTracking"); }
void character_buildPoseAdjustments(PoseAdjustment*, s32) { port_not_ported("character_buildPoseAdjustments"); }
DisplayListCommand* character_drawString(DisplayListCommand* gfx, s32, s32) {
    port_not_ported("character_drawString");
    return gfx;
}
void character_heightOnCharacter(Character*, float*, float*, float*, s32) {
    port_not_ported("character_heightOnCharacter");
}
DisplayListCommand* character_drawSprite(DisplayListCommand* gfx, s32) {
    port_not_ported("character_drawSprite");
    return gfx;
}
void character_advanceSprite(s32) { port_not_ported("character_advanceSprite"); }
