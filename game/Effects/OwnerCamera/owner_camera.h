// Level rule 2 (the camera follows what the player's Character rides, and
// steps back while it carries spawn record 20's Character) and the cutscene
// event that switches a level's cutscene objects and lights on.
#pragma once

#include "port.h"

struct Player;

// Row 2 of the level rule table, run every frame on levels whose rule byte is 2.
void levelRule_ownerAndCarry(Player* player, s32 map, u32* state);
void fx_activateCutsceneObjects();
