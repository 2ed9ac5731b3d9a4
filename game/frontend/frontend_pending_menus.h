// Front-end routines of the match start, the results table, the pause screen
// and the settings list that the menus and overlay screens call, not ported
// yet.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"
#include "game/frontend/match_panels.h"
#include "game/frontend/match_start.h"
#include "game/frontend/pause_screen.h"


// The settings list in the wheel layout over the mode's set-up values.
void frontend_drawSettingsWheel(s32 alpha);
