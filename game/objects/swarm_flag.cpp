// The swarm flag of the on-demand effect models (set and cleared by the effect broadcasts).

#include "game/objects/swarm_flag.h"

#include "port_ram.h"

GAME_BSS u8 swarm_flag;
