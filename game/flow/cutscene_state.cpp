#include "game/flow/cutscene_state.h"

#include "port_ram.h"

GAME_BSS u8 cutscene_running;
