// The front end's match state that the start points and the statistics read.
#pragma once

#include "port.h"

enum : u16 {
    FRONTEND_OPTION_FIXED_LIVES = 0x1,  // lives fixed at 6 and never lost
};

extern u16 frontend_optionWord;   // the front end's option word
extern u8 frontend_scoreFreeze;   // non-zero: multiplayer scores do not grow
extern u8 frontend_fixedStart;    // the match record's fixed-start byte
extern u8 frontend_matchOption3;  // match option byte 3
extern u8 frontend_eliminationFlag;  // the match's elimination flag: a lost life does not respawn
extern s8 frontend_saveSlot;      // the current save slot, negative when none is in use
