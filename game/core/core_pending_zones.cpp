// The view-colour pass that reads these is not ported yet.
#include "game/core/core_pending_zones.h"

#include "port_ram.h"

GAME_BSS2 u8 player_tintTarget[4][3];
