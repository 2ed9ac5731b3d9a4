// Game-flow state whose owners are not ported yet; the routines stop, or are
// skipped with PORT_SOFT_STUBS.
#include "game/flow/flow_pending_actions.h"

#include "port_ram.h"

GAME_BSS2 u8 level_progressFlag;
GAME_BSS2 u8 cutscene_holdCountdown;
GAME_BSS2 u8 cutscene_entryFlag;
GAME_BSS2 u8 cutscene_startedFlag;
GAME_BSS2 u8 game_continueMap;
GAME_BSS2 u8 game_continueEntry;
GAME_BSS2 u8 game_humansInPlay;
GAME_BSS2 u8 game_livesInPlay;

void game_saveProgressIfAllowed() { port_not_ported("game_saveProgressIfAllowed"); }

void cutscene_setCameraTarget(float, float, float, float) { port_not_ported("cutscene_setCameraTarget"); }
