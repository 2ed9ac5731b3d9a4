/*
 * Both routines report themselves as not ported; a skipped draw adds no commands.
 */
#include "game/player/player_pending_scene.h"

DisplayListCommand* player_drawExtra(DisplayListCommand* gfx) {
    port_not_ported("player_drawExtra");
    return gfx;
}
u32 player_lookAtRecords(s32 v, s32 parity) { return (u32)port_not_ported("player_lookAtRecords"); }
