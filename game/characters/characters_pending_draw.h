// Character services that the frame's drawing passes call.
#pragma once

#include "gfx/gfx_dl.h"
#include "game/characters/character_kinds.h"
#include "port.h"

// Per view the ambient and the direct light colour that character drawing
// reads; the backdrop of each view clears them.
extern u8 character_viewLightColours[4][2][3];

// The shadows of the visible Characters of a view.
DisplayListCommand* shadow_drawAll(DisplayListCommand* gfx, s32 v);
// The visible Characters of a view in one draw pass.
DisplayListCommand* character_drawAll(DisplayListCommand* gfx, s32 pass, s32 v);
// The second display list of the liquid-surface entries (reflections).
DisplayListCommand* character_drawSurfaceEntriesB(DisplayListCommand* gfx, s32 v);
// The picture of a view whose player is out of play.
DisplayListCommand* character_drawOutOfPlayPicture(DisplayListCommand* gfx, s32 v);
// End-of-frame steps, after every display list of the frame is built.
void character_updateExtras();
void character_endDrawFrame();
// The joint hooks the skeleton builder runs after the joints of the hook
// codes 1 to 5.
void jointHook_lookHumanoid(float* matrices);
void jointHook_lookCreature(float* matrices);
void jointHook_pinJoint(float* matrices);
void jointHook_scaleJoint(float* matrices);
void jointHook_lookAndScale(float* matrices);
// Sets renderFlags bits 0 and 1 from the character's animation.
void character_setChainAnimFlags(Character* ch);
// Writes the pose adjustments of an animation state into list (ended by
// 0x1000) and fetches its keys.
void character_buildPose(AnimationState* state, PoseAdjustment* list);
