// Player services that the game modes call, and the camera steps of the
// player's frame that are not ported yet.
#pragma once

#include "port.h"

struct Character;
struct Player;

// Copies the character's position and heading into the player record.
void player_syncFromCharacter(u8* player, Character* ch);
// The end of the camera's frame: the view matrix and the frame's last steps.
void player_frameTail(Player* player);
// One step of the sequence camera that moves the held and cutscene views.
void player_runSequenceCamera(Player* player);
void player_refreshDirection(Player* player);
void player_updateRelativeYaw(Player* player);
void player_updateSway(Player* player);
void player_blendYawOverride(Player* player);
