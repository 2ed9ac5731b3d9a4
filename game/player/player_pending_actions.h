// Player and script-action services that the characters' action codes,
// pending events and carry routines call.
#pragma once

#include "port.h"

struct Character;
struct Player;

// Starts a timed event of the player record: its pending event value and flag.
void player_setPendingEvent(Player* p, s32 value);
// Spawns the spawn record named by the action argument word at the current
// Character, as its child.
void action_spawnFromRecord();
