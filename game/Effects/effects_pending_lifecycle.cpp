// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 effects_listWord;

