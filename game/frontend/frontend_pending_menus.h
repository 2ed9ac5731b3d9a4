// Front-end routines of the match start, the results table, the pause screen
// and the settings list that the menus and overlay screens call, not ported
// yet.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// The pause screen's first model (a level block).
extern void* overlay_pauseModel;

void frontend_startMatch();
DisplayListCommand* overlay_pauseScreen(DisplayListCommand* gfx);
DisplayListCommand* overlay_drawMatchTable(DisplayListCommand* gfx, s32 row, s32 alpha, s32 live);
// The settings list in the wheel layout over the mode's set-up values.
void frontend_drawSettingsWheel(s32 alpha);
