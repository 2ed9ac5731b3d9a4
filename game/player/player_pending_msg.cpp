// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_msg.h"

#include "port_ram.h"

GAME_BSS s32 player_viewPreset;
GAME_BSS float player_clipDistance;

void player_setStartPoint(s32 index, s32 x, s32 y, s32 z) { port_not_ported("player_setStartPoint"); }
