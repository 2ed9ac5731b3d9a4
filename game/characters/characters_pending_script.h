// Character services that the behaviour scripts and the character actions call.
#pragma once

#include "port.h"

struct Character;

// The 16-bit angle of the vector (x, z): atan2(-x, z) as a 16-bit angle, plus 0x4000.
u16 math_angleOfVector(float x, float z);
// Starts the turn-on-the-spot animation of turn preset `preset` for a turn of
// `diff` byte-angle units at rate `rate`.
void character_startTurnAnimation(Character* ch, s32 diff, s32 preset, s32 rate);
// radius = r x the x scale, height = h x the y scale; the ratios recomputed.
void character_setCollisionRadius(Character* ch, s32 r);
void character_setCollisionHeight(Character* ch, s32 h);
