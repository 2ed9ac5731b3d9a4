// Player services that the game modes call.
#pragma once

#include "port.h"

struct Character;
struct Player;

// Copies the character's position and heading into the player record.
void player_syncFromCharacter(u8* player, Character* ch);

// The camera's own routines of the modes, the follow, aim and look cameras.
void player_applyCameraProfile(Player* player);
void player_refreshModeNumber(Player* player);
void player_resetModes(Player* player);
void player_dispatchMode(Player* player);
void player_updateSubject(Player* player);
void player_updateStateFlags(Player* player);
void player_updateRelativeYaw(Player* player);
void player_leaveLookMode(Player* player);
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
