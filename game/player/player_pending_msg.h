// Player services that the message handlers call.
#pragma once

#include "game/player/player_camera.h"
#include "port.h"

struct Character;
struct Player;

void player_setStartPoint(s32 index, s32 x, s32 y, s32 z);
extern s32 player_viewPreset;       // the global view preset
extern float player_clipDistance;   // the shared clip distance
