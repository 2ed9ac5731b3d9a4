// The player records as the engine core reads them: the record array and the view matrices of the two frame
// parities.

#include "game/player/player_state.h"

#include "port_ram.h"

GAME_BSS u8* playerRecords;
GAME_BSS FixedMatrix* playerMatrixA;
GAME_BSS FixedMatrix* playerMatrixB;
