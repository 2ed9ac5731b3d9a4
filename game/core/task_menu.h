// The debug task menu: an overlay that lists the level tasks by name, scrolls
// through them with the stick, shows which are done and can reset them all.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

enum : s32 {
    TASK_MENU_OPEN = -2,   // taskMenu_run: the menu stays open
    TASK_MENU_LEAVE = -1,
    TASK_MENU_ROWS = 19,
    TASK_MENU_RESET_TICKS = 60,
    TASK_MENU_BLINK_TICKS = 30,
    TASK_MENU_PAD_REPEAT = 5,  // the stick is read every fifth call
};

// The overlay's state (the game's variables).
extern s32 taskMenu_selection;
extern s32 taskMenu_scroll;       // -1, 0 or 1
extern float taskMenu_slide;      // towards ±11 while scrolling
extern s32 taskMenu_resetCountdown;
extern s32 taskMenu_blinkTimer;
extern u8 taskMenu_blinkOn;
extern s32 taskMenu_padRepeat;

void taskMenu_reset();
void taskMenu_readPad(s32 pad, s16* dx, s16* dy);
// TASK_MENU_OPEN, TASK_MENU_LEAVE, or the selected task's key.
s32 taskMenu_run(DisplayListCommand** gfx, s32 cancelButtons, s32 acceptButtons);
void taskMenu_drawMarker(s32 column);
void taskMenu_drawMarkers(s32 firstColumn);
