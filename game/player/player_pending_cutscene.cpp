// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_cutscene.h"

#include "port_ram.h"

void player_postEvent(Player* player, u32 code, u32 data) { port_not_ported("player_postEvent"); }
void action_extendAttachment60() { port_not_ported("action_extendAttachment60"); }
