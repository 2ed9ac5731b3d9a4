// The move records; the move step is not ported yet.
#include "game/flow/playermove.h"

#include "port_ram.h"

GAME_BSS PlayerMove playermove_records[PLAYERMOVE_RECORDS];
GAME_BSS s32 playermove_active;

void playermove_step(s32 pass) { port_not_ported("playermove_step"); }
