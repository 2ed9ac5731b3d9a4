// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_mode.h"

void player_syncFromCharacter(u8* player, Character* ch) { port_not_ported("player_syncFromCharacter"); }
void player_applyCameraProfile(Player*) { port_not_ported("player_applyCameraProfile"); }
void player_refreshModeNumber(Player*) { port_not_ported("player_refreshModeNumber"); }
void player_resetModes(Player*) { port_not_ported("player_resetModes"); }
void player_dispatchMode(Player*) { port_not_ported("player_dispatchMode"); }
void player_updateSubject(Player*) { port_not_ported("player_updateSubject"); }
void player_updateStateFlags(Player*) { port_not_ported("player_updateStateFlags"); }
void player_updateRelativeYaw(Player*) { port_not_ported("player_updateRelativeYaw"); }
void player_leaveLookMode(Player*) { port_not_ported("player_leaveLookMode"); }
void player_setupOrbit(Player*) { port_not_ported("player_setupOrbit"); }
void player_stepFov(Player*) { port_not_ported("player_stepFov"); }
void player_updateLight(Player*) { port_not_ported("player_updateLight"); }
void player_findFloorUnderEye(Player*) { port_not_ported("player_findFloorUnderEye"); }
s32 player_characterRides(const Player*) { return port_not_ported("player_characterRides"); }
