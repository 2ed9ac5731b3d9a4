// Front-end services that spawning calls.
#pragma once

#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/match_stats.h"

// Closes the open message box once its text has finished (the characters'
// update pass runs it every frame).
void msgbox_closeIfDone();
// 1 when the message text n is present for the language, else 0.
s32 msgbox_isMessageAvailable(s32 n);
