// The streamed-sound player is not ported yet.
#include "game/sound/mpeg_pending.h"

#include "port_ram.h"

GAME_BSS u8 mpeg_playerActive;

s32 mpeg_update(s32, AudioCommand**) {
    port_not_ported("mpeg_update");
    return 0;
}
