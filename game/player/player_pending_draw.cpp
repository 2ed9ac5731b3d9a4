// The players' per-frame drawing state is not ported yet.
#include "game/player/player_pending_draw.h"

#include "port_ram.h"

GAME_BSS PlayerLookAt player_lookAt[2];

s32 player_drawOrderBit(s32) {
    port_not_ported("player_drawOrderBit");
    return 0;
}

s32 player_clipSignNegative(s32) {
    port_not_ported("player_clipSignNegative");
    return 0;
}
