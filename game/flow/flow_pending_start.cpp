// Game-flow bytes whose owners are not ported yet.
#include "game/flow/flow_pending_start.h"

#include "port_ram.h"

GAME_BSS2 u8 level_introFlag;
GAME_BSS2 u8 level_respawnView;
GAME_BSS2 float game_lookDistance;
