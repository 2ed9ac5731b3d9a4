// The effects that prop behaviours start.
#pragma once

#include "port.h"

struct Character;
struct Prop;

// crossquad_create is in game/objects/wedgeburst.h.
#include "game/objects/wedgeburst.h"
// The debris effect of a sinking plate.
void fx_plateDebris(Prop* prop, s32 owner, s32 variant);
// The sparkle of a health pickup taken.
void fx_pickupSparkle(Prop* prop);
// The effect of a collectible taken by a character.
void fx_collect(Character* ch, Prop* prop);
