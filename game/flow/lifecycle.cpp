#include "game/flow/lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 game_currentMap;
GAME_BSS u8 game_multiplayer;
GAME_BSS float game_frameTime;
