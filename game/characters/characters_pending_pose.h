// Character services that the pose update calls, not ported yet.
#pragma once

#include "game/characters/hit.h"
#include "port.h"

struct Character;

void character_floatOnLiquid(Character* ch, float buoyancy, float factor);
void character_applyLiquidCurrent(Character* ch);
void character_leashToHome(Character* ch);
void character_rideSurface(Character* ch);
// The nearest target in view (slot, 255 none) and the angle to it.
s32 character_findTargetInView(Character* ch, s16* angleOut, s32 pitch, s32 skipSlot, s32 window);
// The per-frame extras of character kinds 40 and 119.
void character_updateKind40Extras(Character* ch);
