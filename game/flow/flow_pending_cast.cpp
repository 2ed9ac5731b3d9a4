// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/flow/flow_pending_cast.h"

#include "port_ram.h"

s32 mode_playerSlotCount() { return port_not_ported("mode_playerSlotCount"); }

// Nothing sets it yet.
GAME_BSS2 u8 game_demoByte;
