// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_pad.h"

float* player_getPosition(s32) {
    port_not_ported("player_getPosition");
    return nullptr;
}
