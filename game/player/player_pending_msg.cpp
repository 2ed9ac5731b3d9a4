// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_msg.h"

#include "port_ram.h"

GAME_BSS s32 player_viewPreset;
GAME_BSS float player_clipDistance;

void player_replace(Player* player) { port_not_ported("player_replace"); }
s32 player_pushState(Player* player, u32 mask, u32 param, u32 option, s32 slot) {
    return (s32)port_not_ported("player_pushState");
}
s32 player_popState(Player* player, s32 slot) { return (s32)port_not_ported("player_popState"); }
s32 player_startScreenFlash(Player* player, s32 preset, s32 value) { return (s32)port_not_ported("player_startScreenFlash"); }
s32 player_screenFlashState(Player* player) { return (s32)port_not_ported("player_screenFlashState"); }
void player_setCharacter(Player* player, s32 slot) { port_not_ported("player_setCharacter"); }
void player_setFollower(Player* player, Character* ch) { port_not_ported("player_setFollower"); }
void player_resetCamera(Player* player) { port_not_ported("player_resetCamera"); }
void player_setMoveTarget(Player* player, s32 startPoint) { port_not_ported("player_setMoveTarget"); }
void player_setStartPoint(s32 index, s32 x, s32 y, s32 z) { port_not_ported("player_setStartPoint"); }
