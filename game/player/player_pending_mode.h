// Camera routines that the per-frame update and the set-up call and that are
// not built yet: the modes, the events and camera commands, the follow, aim,
// look and zoom cameras, the occlusion test and the level settings.
#pragma once

#include "game/player/player_camera.h"
#include "port.h"

// Modes.
void player_updateSwimMode(Player* player);
s32 player_updateSpecialView(Player* player);
void player_dispatchMode(Player* player);
void player_updateStateFlags(Player* player);
// Events and camera commands.
void player_fixedCameraForState42(Player* player);
void player_runSequenceCamera(Player* player);
void player_stepPendingEvent(Player* player);
// Follow camera.
void player_applyCameraProfile(Player* player);
void player_updateSubject(Player* player);
void player_cycleProfile(Player* player);
void player_updateRelativeYaw(Player* player);
void player_avoidPillar(Player* player);
void player_collideEye(Player* player);
void player_updateTilt(Player* player, float* pitchOut, float* rollOut);
// Aim, look and zoom.
void player_filterInput(Player* player);
void player_updateAimEntry(Player* player);
void player_leaveLookMode(Player* player);
// Camera steps the events and level settings call.
// The orbit of CAMERA_ORBIT set up from the command's zone.
void player_setupOrbit(Player* player);
// The field-of-view step of the follow camera.
void player_stepFov(Player* player);
// The player light of a held camera.
void player_updateLight(Player* player);
// The floor under the eye (floorUnderEye).
void player_findFloorUnderEye(Player* player);
// Whether the followed Character rides (its riding byte).
s32 player_characterRides(const Player* player);
