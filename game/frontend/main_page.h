// The main page (page 3): the start-up loads of the save slots and settings,
// the four controllers turned into menu input with edges and auto-repeat, the
// one-time notice, player 0 held in the menu camera, and each frame handed to
// the screen of the station the camera stands in.
#pragma once

#include "port.h"

enum : s32 {
    MAIN_NOTICE_TEXT = 143,
    MAIN_NOTICE_START = 240,
    MAIN_STICK_EDGE = 49,    // a stick beyond +/-49 is pushed
    MAIN_REPEAT_AFTER = 50,  // a held stick repeats once its counter passes 50
    MAIN_REPEAT_BACK = 40,   // ... and starts again from 40
    MAIN_LOAD_STEPS = 5,
    MAIN_MENU_MUSIC_SIGNAL = 4,
    MAIN_MENU_CUTSCENE = 1,
};

// The notice's countdown (frame ticks).
extern s16 frontend_noticeCountdown;
// The options screen's toggle (0 the settings list, 1 the second screen).
extern s8 frontend_optionToggle;
// The panel alpha the screens fade in with the camera's arrival.
extern s32 frontend_panelAlpha;

void frontend_pageMain();
// The menu input of the four players from their sticks and newly pressed
// buttons (edges, auto-repeat), into the record's input words.
void frontend_readMenuInput();
// The partner entries (removeCount of them) leave both slot tables.
void frontend_removePartners();
// The notice's fade-in, hold and fade-out.
void frontend_stepNotice();
