// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_glow.h"

#include "port_ram.h"

GAME_BSS u8 light_levelLights;
