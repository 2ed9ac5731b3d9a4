// What the pose trails hand to the character drawing: the joint matrices and
// the alpha factor of the trail pose drawn next (pass DRAW_PASS_TRAIL).
#pragma once

#include "game/characters/character_draw.h"
#include "game/characters/character_prepare.h"
#include "port.h"

// The pose override read by character_drawOne's trail pass: joint matrices and
// an alpha factor (the character's alpha x factor / 256).
extern void* character_trailJoints;
extern u8 character_trailAlpha;
