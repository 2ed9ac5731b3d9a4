// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_characters.h"

void player_linkBrain(s32, CharacterBrain*) { port_not_ported("player_linkBrain"); }
void player_bounds(const u8* player, float* height, float* radius) { port_not_ported("player_bounds"); }
s32 player_wideBounds(const u8* player) { return port_not_ported("player_wideBounds"); }
