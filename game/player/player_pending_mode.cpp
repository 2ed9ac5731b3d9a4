// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_mode.h"

void player_syncFromCharacter(u8* player, Character* ch) { port_not_ported("player_syncFromCharacter"); }
void player_frameTail(Player* player) { port_not_ported("player_frameTail"); }
void player_runSequenceCamera(Player* player) { port_not_ported("player_runSequenceCamera"); }
void player_refreshDirection(Player* player) { port_not_ported("player_refreshDirection"); }
void player_updateRelativeYaw(Player* player) { port_not_ported("player_updateRelativeYaw"); }
void player_updateSway(Player* player) { port_not_ported("player_updateSway"); }
void player_blendYawOverride(Player* player) { port_not_ported("player_blendYawOverride"); }
