// Not built here yet: the blast stops the game, or is skipped with
// PORT_SOFT_STUBS, until its effect file is written.
#include "game/Effects/ScriptBlast/scriptblast.h"

void fx_spawnScriptBlast(const Vec3f* position, s32 ownerTag, s32 list) {
    (void)position, (void)ownerTag, (void)list;
    port_not_ported("fx_spawnScriptBlast");
}
