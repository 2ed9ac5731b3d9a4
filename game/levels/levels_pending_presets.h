// Level set-up services that the effect presets call.
#pragma once

#include "port.h"

struct LightEffect;

// The level's hook for the light effect of preset 16.
void levelFx_onLightA(LightEffect* effect);
