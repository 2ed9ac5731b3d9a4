// Effect services that the characters' action codes and pending events call.
#pragma once

#include "game/Effects/FlatEffect/flatfx.h"
#include "port.h"

struct Character;

// The resting effect at a character: particles with sound 438 or 439.
void fx_restEffect(Character* ch);
// Ground particle systems at the point over the ground given.
struct GroundHit;
// A preset cone burst of model particles at a point on the ground.
void burst_chipsAtPoint(const float* point, const GroundHit* ground, s32 preset, s32 count, s32 owner, s32 list);
// A smoke emitter on the character of a slot for `time` ticks.
void spritefx_smokeEmitter(s32 slot, s32 time, s32 owner, s32 list);
