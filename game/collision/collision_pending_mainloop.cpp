/*
 * Sets aside one unsigned 32-bit word and contains no functions.
 */
#include "game/collision/collision_pending_mainloop.h"

#include "port_ram.h"

GAME_BSS u32 collision_startWord;
