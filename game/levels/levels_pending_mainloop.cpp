// Not ported yet.
#include "game/levels/levels_pending_mainloop.h"

u8 level_microcodeByte() {
    port_not_ported("level_microcodeByte");
    return 0;
}
