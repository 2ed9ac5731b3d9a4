// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 objClass3_list;
GAME_BSS u8 player_levelStartValues[2];
GAME_BSS u32 level_perLevelWords[4];
GAME_BSS u8 levelEnv_lightFogFrameByte;

void player_resetViewStates(s32) { port_not_ported("player_resetViewStates"); }
void player_resetStats(s32, s32) { port_not_ported("player_resetStats"); }
void player_setStartValues() { port_not_ported("player_setStartValues"); }
void level_setDetailScales() { port_not_ported("level_setDetailScales"); }
void placement_resetLists() { port_not_ported("placement_resetLists"); }
void propBehaviour_resetWord() { port_not_ported("propBehaviour_resetWord"); }
void levelLinks_load(s32) { port_not_ported("levelLinks_load"); }
void startPoints_load(s32) { port_not_ported("startPoints_load"); }
void startPoints_levelHook() { port_not_ported("startPoints_levelHook"); }
void startPoint_forget() { port_not_ported("startPoint_forget"); }
void level_map43Setup(s32) { port_not_ported("level_map43Setup"); }
void placement_spawnAll(s32) { port_not_ported("placement_spawnAll"); }
void placement_runTypeHandlers() { port_not_ported("placement_runTypeHandlers"); }
void level_resetCounters() { port_not_ported("level_resetCounters"); }
void levelEnv_prepareBackdrop(s32) { port_not_ported("levelEnv_prepareBackdrop"); }
void* levelSetup_resetState() {
    port_not_ported("levelSetup_resetState");
    return nullptr;
}
void level_resetFrameCopyMode() { port_not_ported("level_resetFrameCopyMode"); }
void deformWave_updateAll() { port_not_ported("deformWave_updateAll"); }
void player_copyCarriedValues(s32) { port_not_ported("player_copyCarriedValues"); }
void propBehaviour_parityHook() { port_not_ported("propBehaviour_parityHook"); }
void characterStatus_clearListHead() { port_not_ported("characterStatus_clearListHead"); }
