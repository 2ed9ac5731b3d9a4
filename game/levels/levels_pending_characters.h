// Level set-up services that the characters' slots and
// spawning call.
#pragma once

#include "port.h"

struct Character;

// The level's per-player byte that spawning reads (-2: the player waits to respawn).
s32 level_playerSpawnByte(s32 player);
// The level's player word that spawning gives a player's character.
s32 level_playerWord();
// The per-kind action of kind-30 characters that the effects start.
void wobj_characterAction30(Character* ch, s32 arg, s32 one);
