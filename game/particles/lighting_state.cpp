// The level's lighting state.
#include "game/particles/lighting_state.h"

#include "port_ram.h"

GAME_BSS2 LightingLevelState lighting_state;
