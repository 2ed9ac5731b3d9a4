// The player statistics and the progress reset are not ported yet.
#include "game/levels/levels_pending_save.h"

s32 player_getStat(s32 slot, s32 kind) { return port_not_ported("player_getStat"); }

void player_setStat(s32 slot, s32 kind, s32 value) { port_not_ported("player_setStat"); }
