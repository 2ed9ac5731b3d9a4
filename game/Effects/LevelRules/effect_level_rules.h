// The per-level player rule of the effect files (row 26 of the level rules).
#pragma once

#include "port.h"

struct Player;

void levelRule26(Player* player, s32 map, u32* state);
