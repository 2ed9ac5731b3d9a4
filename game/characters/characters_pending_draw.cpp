// The Characters' drawing is not ported yet.
#include "game/characters/characters_pending_draw.h"

#include "game/characters/character_tint.h"
#include "port_ram.h"

GAME_BSS u8 character_viewLightColours[4][2][3];


// Kind 34's widened joints come from a byte table of joints that this build
// does not hold.
void jointHook_scaleJoint(float*) { port_not_ported("jointHook_scaleJoint"); }
void character_buildPose(AnimationState* state, PoseAdjustment* list) { port_not_ported("character_buildPose"); }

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
