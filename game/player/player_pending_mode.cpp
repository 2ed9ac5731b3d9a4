// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_mode.h"

void player_syncFromCharacter(u8* player, Character* ch) { port_not_ported("player_syncFromCharacter"); }
