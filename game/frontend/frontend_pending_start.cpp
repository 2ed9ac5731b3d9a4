// Front-end match bytes whose owner is not ported yet.
#include "game/frontend/frontend_pending_start.h"

#include "port_ram.h"

GAME_BSS2 u16 frontend_optionWord;
GAME_BSS2 u8 frontend_scoreFreeze;
GAME_BSS2 u8 frontend_fixedStart;
GAME_BSS2 u8 frontend_matchOption3;
GAME_BSS2 u8 frontend_eliminationFlag;
// No save slot is in use until the front end chooses one.
GAME_DATA2 s8 frontend_saveSlot = -1;
