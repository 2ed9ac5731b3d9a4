// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/frontend/frontend_pending_cutscene.h"

#include "port_ram.h"

GAME_BSS u8 frontend_allCutscenesViewable;
GAME_BSS u8 game_language;
GAME_BSS u8 game_subtitlesOn;
