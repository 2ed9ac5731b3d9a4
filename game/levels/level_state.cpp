#include "game/levels/level_state.h"

#include "port_ram.h"

GAME_BSS LevelDescriptor* level_descriptor;
GAME_BSS u16 levelEnv_distances[2];

// The level environment is not ported yet.
void level_setupColours(LevelDescriptor* descriptor) { port_not_ported("level_setupColours"); }
