// Player services that the message handlers call.
#pragma once

#include "port.h"

struct Character;
struct Player;

// Re-places the player after its position changed.
void player_replace(Player* player);
// Saves the camera's mode in stack slot `slot` and enters the mode mask with
// its parameter and option: 1, or 0 and nothing changed when the slot is in use.
s32 player_pushState(Player* player, u32 mask, u32 param, u32 option, s32 slot);
// Restores the mode saved in `slot`: 1, or 0 when the slot is not in use.
s32 player_popState(Player* player, s32 slot);
s32 player_startScreenFlash(Player* player, s32 preset, s32 value);
// The state word of the player's screen-flash record.
s32 player_screenFlashState(Player* player);
void player_setCharacter(Player* player, s32 slot);
void player_setFollower(Player* player, Character* ch);
void player_resetCamera(Player* player);
// The move target of a scripted move, from a start point.
void player_setMoveTarget(Player* player, s32 startPoint);
void player_setStartPoint(s32 index, s32 x, s32 y, s32 z);
extern s32 player_viewPreset;       // the global view preset
extern float player_clipDistance;   // the shared clip distance
