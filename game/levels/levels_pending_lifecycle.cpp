// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 objClass3_list;
GAME_BSS u32 level_perLevelWords[4];
GAME_BSS u8 levelEnv_lightFogFrameByte;

void levelEnv_prepareBackdrop(s32) { port_not_ported("levelEnv_prepareBackdrop"); }
