// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/player/player_pending_mode.h"

void player_fixedCameraForState42(Player*) { port_not_ported("player_fixedCameraForState42"); }
void player_runSequenceCamera(Player*) { port_not_ported("player_runSequenceCamera"); }
void player_stepPendingEvent(Player*) { port_not_ported("player_stepPendingEvent"); }
void player_updateRelativeYaw(Player*) { port_not_ported("player_updateRelativeYaw"); }
void player_avoidPillar(Player*) { port_not_ported("player_avoidPillar"); }
// Writes neither output, so when the call is skipped the caller's pitch and roll floats keep what
// they held before it.
void player_updateTilt(Player*, float*, float*) { port_not_ported("player_updateTilt"); }
void player_setupOrbit(Player*) { port_not_ported("player_setupOrbit"); }
void player_stepFov(Player*) { port_not_ported("player_stepFov"); }
void player_updateLight(Player*) { port_not_ported("player_updateLight"); }
// A skipped call leaves the player's floorUnderEye at its earlier value.
void player_findFloorUnderEye(Player*) { port_not_ported("player_findFloorUnderEye"); }
// The answer is whatever port_not_ported returns; neither the player nor its look record is read.
s32 player_characterRides(const Player*) { return port_not_ported("player_characterRides"); }
