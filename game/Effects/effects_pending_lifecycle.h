// Effect services that the level lifecycle calls.
#pragma once

#include "game/Effects/ExpiryQueue/expiryqueue.h"
#include "port.h"

extern u32 effects_listWord;  // an effect list word cleared at each level load

void levelfx_update(s32 map, s32 arg);
void colourfb_reset();
void colourslot_reset();
void texscroll_reset();
void pipeExplode_reset();
void light_setLevelLights(s32 on);
void screenfx_playerDeathEffect(s32 a, s32 b);
