#include "game/player/player_state.h"

#include "port_ram.h"

GAME_BSS u8* playerRecords;
GAME_BSS FixedMatrix* playerMatrixA;
GAME_BSS FixedMatrix* playerMatrixB;
GAME_BSS float player_viewShakeAngles[4][3];

// The player camera is not ported yet.
void player_updateViewShake(ObjectHeader* inst, ObjectHeader* next) { port_not_ported("player_updateViewShake"); }
