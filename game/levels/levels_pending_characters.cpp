// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_characters.h"

s32 level_playerSpawnByte(s32) { return port_not_ported("level_playerSpawnByte"); }
s32 level_playerWord() { return port_not_ported("level_playerWord"); }
void wobj_characterAction30(Character*, s32, s32) { port_not_ported("wobj_characterAction30"); }
