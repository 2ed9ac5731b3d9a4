// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_cutscene.h"

#include "port_ram.h"

GAME_BSS u8 level_environmentByte;
void scenery_addFrameItem(s16 x, s16 y, s16 z, Player* player, s32 sizeA, s32 sizeB) { port_not_ported("scenery_addFrameItem"); }
void dbobj_launchProjectileA(Character* ch, float a, float b, s32 id) { port_not_ported("dbobj_launchProjectileA"); }
void dbobj_flashAtJoint(Character* ch, s32 a, s32 b, s32 owner, s32 flag) { port_not_ported("dbobj_flashAtJoint"); }
