// A byte of the level's object loader, which is not ported yet.
#include "game/core/core_pending_start.h"

#include "port_ram.h"

GAME_BSS2 u8 level_spawnIndexBase;
