// The single-player ring's screens of the main menu: the options screen (the
// settings list and a second screen where a character talks), the extras
// screen (the unlocked items of nine categories) and the three save slots;
// and the pending actions that start a game from a slot or an extra.
#pragma once

#include "port.h"

enum : s32 {
    EXTRAS_CATEGORIES = 9,
    EXTRAS_MAX_ITEMS = 14,
    SLOT_TOGGLE_PLAY = 0,
    SLOT_TOGGLE_ERASE = 1,
    SLOT_TOGGLE_ERASE_NO = 2,
    SLOT_TOGGLE_ERASE_YES = 3,
    OPTIONS_TALKER_ID = 9,          // the character who talks on the options screen
    OPTIONS_LIST_MASK = 0x200200,   // set-up values 9 and 21
    STORY_LIVES = 3,
    STORY_LIVES_UNLOCKED = 51,
    SLOT_ERASED_MAP = 41,           // the save code's map after an erase
    SLOT_ERASED_RECORD_MAP = 24,    // an erased slot record's map byte
    SLOT_COMPLETE = 32000,          // a best value that means "complete"
};

extern const u8 frontend_extrasCounts[EXTRAS_CATEGORIES];
extern const u8 frontend_extrasColours[EXTRAS_CATEGORIES][3];

// The save-slot screen's choice (play, erase, erase-no, erase-yes).
extern s8 frontend_slotToggle;
// The song the options screen plays for the sound option.
extern u8 frontend_optionSong;
// The extras screen: category, step direction, list position is the match
// set-up's extras position; offset animation, last position, selected item,
// cursor pulse, and the requested category step (0 none).
extern s8 frontend_extrasCategory;
extern s8 frontend_extrasDirection;
extern s8 frontend_extrasOffset;
extern s8 frontend_extrasLastPosition;
extern s8 frontend_extrasSelected;
extern u8 frontend_extrasPulse;
extern s8 frontend_extrasRequest;
// The lives a single-player game starts with (3, or 51 when unlocked).
extern s8 frontend_startLives;

void frontend_screenOptions();
void frontend_screenExtras();
void frontend_screenSlot();
// Pending actions.
void frontend_startExtra();
void frontend_startStory();

// The available items of category c: bit i set when item i is available.
u32 frontend_extrasAvailable(s32 c);
