// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_start.h"

void player_placeAt(Player*, Character*, const float*) { port_not_ported("player_placeAt"); }
