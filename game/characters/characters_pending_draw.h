// Character services that the frame's drawing passes call.
#pragma once

#include "gfx/gfx_dl.h"
#include "game/characters/character_draw.h"
#include "game/characters/character_kinds.h"
#include "game/characters/character_prepare.h"
#include "port.h"
#include "game/characters/character_face.h"
#include "game/characters/character_death.h"
#include "game/characters/character_chain.h"
#include "game/characters/character_head.h"

// Per view the ambient and the direct light colour that character drawing
// reads; the backdrop of each view clears them.
extern u8 character_viewLightColours[4][2][3];

#include "game/characters/shadow.h"
#include "game/characters/character_reflections.h"
// Writes the pose adjustments of an animation state into list (ended by
// 0x1000) and fetches its keys.
void character_buildPose(AnimationState* state, PoseAdjustment* list);

// Services of the character fades, faces, joint hooks, break-apart and
// add-ons that the draw preparation and the drawing call.
#include "game/characters/character_status.h"
// The string of the first player's character, drawn right after it.
DisplayListCommand* character_drawString(DisplayListCommand* gfx, s32 slot, s32 view);
// Raises y to the other character's mesh under (x, z) and carries the point
// with the mesh's motion since the last frame.
void character_heightOnCharacter(Character* other, float* x, float* y, float* z, s32 triangles);
// Sprite-mode characters: the world-placed sprite of a character and its
// frame step.
DisplayListCommand* character_drawSprite(DisplayListCommand* gfx, s32 slot);
