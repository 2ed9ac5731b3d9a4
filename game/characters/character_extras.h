// Add-ons of the character drawing kept outside the record: the buffers
// made at level load (the joint-matrix pools of the two frame parities, the
// players' string vertices, the emptied attachment list), the string's
// middle point, and the colour ramps that recolour a character's private
// vertices by group.
#pragma once

#include "game/characters/character.h"
#include "game/core/math_vec.h"
#include "game/characters/character_prepare.h"
#include "gfx/gfx_dl.h"
#include "port.h"
#include "gfx/gfx_geometry.h"

enum : s32 {
    STRING_VERTICES = 5,     // vertex 0 the middle (world space), 1-4 the ends (joint 4's space)
    STRING_PLAYERS = 4,
    COLOUR_RAMP_GROUPS = 5,  // groups 1 to 5; 0 is none
    PLAYER_EXTRA_BYTE_START = 15,
};

// The joint matrices of all characters (character_prepare.h): one pool per
// frame parity, the capacity in matrices from the level descriptor (0 and no
// pools when it gives none).
// Per player: its five string vertices (player 1's are the template).
extern GfxInputVertex* playerStringVertices[STRING_PLAYERS];
extern GfxInputVertex stringTemplate[STRING_VERTICES];
// Per slot: the remembered world position of the string's middle point.
extern s16 stringMiddle[CHARACTER_SLOTS][3];
// The per-player byte that the level load sets to 15.
extern u8 character_playerExtraByte;

void character_allocJointBuffers();
void character_allocPlayerExtras();
void character_clearAttachmentList();
void character_resetExtraByte();
// Places the string's middle point (vertex 0) from the hand and bow joints.
void character_updateStringMiddle(s32 slot, const FloatMatrix* hand, const FloatMatrix* bow);
// Recolours the character's private vertices that carry a colour group;
// values[0] serves every group, or values[g - 1] group g with perGroup set.
void character_applyColourRamps(Character* ch, const float* values, s32 perGroup);
// The string of the first player's character, drawn right after it (left
// out: its material list and image are not known; nothing is drawn).
DisplayListCommand* character_drawString(DisplayListCommand* gfx, s32 slot, s32 view);
