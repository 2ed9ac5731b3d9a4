/*
 * Defines the storage for the player count that pad code reads.
 */
#include "game/characters/characters_pending_pad.h"

#include "port_ram.h"

GAME_BSS s8 playerCount;
