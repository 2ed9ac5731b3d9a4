// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_trails.h"

#include "port_ram.h"

GAME_BSS void* character_poseJoints;
GAME_BSS u8 character_poseAlpha;

s32 character_getBoneCount(s32) { return (s32)port_not_ported("character_getBoneCount"); }
DisplayListCommand* character_drawOne(DisplayListCommand* gfx, s32, s32, s32, s32) {
    port_not_ported("character_drawOne");
    return gfx;
}
