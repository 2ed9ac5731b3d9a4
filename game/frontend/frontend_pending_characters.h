// Front-end services that spawning calls.
#pragma once

#include "port.h"

// The set-up slot chosen for a player.
s32 frontend_playerSlot(s32 player);
// Closes the open message box once its text has finished (the characters'
// update pass runs it every frame).
void msgbox_closeIfDone();
