// The prop behaviours of the texture and vertex animation, the level gadgets
// and the prop-sound service, not built yet.
#pragma once

#include "game/core/prop.h"
#include "port.h"

void prop_updateGearScroll(Prop* prop);          // kind 32
void prop_updateBobAnimated(Prop* prop);         // kind 41
// The volume and pitch (cents) of the prop's managed sound.
void prop_setSoundPitchVolume(Prop* prop, s32 volume, s32 cents);
