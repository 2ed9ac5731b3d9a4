// The lens-flare glow list that the glares and the level's sun use.
#pragma once

#include "game/particles/glow.h"
#include "port.h"

extern u8 light_levelLights;  // non-zero while the level's lights are on
