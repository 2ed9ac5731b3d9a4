// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_lifecycle.h"

#include "port_ram.h"

GAME_BSS u32 objClass3_list;
GAME_BSS u32 level_perLevelWords[4];
GAME_BSS u8 levelEnv_lightFogFrameByte;

void level_setDetailScales() { port_not_ported("level_setDetailScales"); }
void placement_resetLists() { port_not_ported("placement_resetLists"); }
void level_map43Setup(s32) { port_not_ported("level_map43Setup"); }
void placement_spawnAll(s32) { port_not_ported("placement_spawnAll"); }
void placement_runTypeHandlers() { port_not_ported("placement_runTypeHandlers"); }
void levelEnv_prepareBackdrop(s32) { port_not_ported("levelEnv_prepareBackdrop"); }
void* levelSetup_resetState() {
    port_not_ported("levelSetup_resetState");
    return nullptr;
}
void level_resetFrameCopyMode() { port_not_ported("level_resetFrameCopyMode"); }
void deformWave_updateAll() { port_not_ported("deformWave_updateAll"); }
void characterStatus_clearListHead() { port_not_ported("characterStatus_clearListHead"); }
