// Not ported yet.
#include "game/levels/levels_pending_mainloop.h"

void player_clearBlock() { port_not_ported("player_clearBlock"); }

u8 level_microcodeByte() {
    port_not_ported("level_microcodeByte");
    return 0;
}
