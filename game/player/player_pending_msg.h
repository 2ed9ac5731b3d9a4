// Player services that the message handlers call.
#pragma once

#include "port.h"

struct Character;
struct Player;

// Re-places the player after its position changed.
void player_replace(Player* player);
// Saves the movement state in a stack slot and enters a state mask with two values.
void player_pushState(Player* player, s32 slot, u32 mask, s32 a, s32 b);
void player_popState(Player* player, s32 slot);
s32 player_startScreenFlash(Player* player, s32 preset, s32 value);
// The state word of the player's screen-flash record.
s32 player_screenFlashState(Player* player);
void player_setCharacter(Player* player, Character* ch);
void player_setFollower(Player* player, Character* ch);
void player_resetCamera(Player* player);
// The move target of a scripted move, from a start point.
void player_setMoveTarget(Player* player, s32 startPoint);
void player_setStartPoint(s32 index, s32 x, s32 y, s32 z);
extern s32 player_viewPreset;       // the global view preset
extern float player_clipDistance;   // the shared clip distance
