// The set-up values: the game's options and match rules, 23 small numbers
// each with a default and a range, saved with five more bytes in the options
// record; the two slot tables of the 16 match participants and the queries
// other systems make about players and slots.
#pragma once

#include "port.h"

struct Character;

enum : s32 {
    FRONTEND_SETUP_VALUES = 23,
    FRONTEND_SETUP_SAVED = 28,  // the 23 set-up values and the five bytes saved with them
    FRONTEND_SLOTS = 16,        // match participants
    FRONTEND_SLOT_CHARACTERS = 4,
    FRONTEND_SETUP_LANGUAGE = 10,     // the value that picks the text banks' language
    FRONTEND_SETUP_SOUND = 9,         // the sound option
    FRONTEND_SETUP_MATCH_COUNT = 11,  // on: the match's player count counts
    FRONTEND_SETUP_SUBTITLES = 20,    // on: the cutscenes show their subtitle lines
};

enum : s32 {
    FRONTEND_SOUND_STEREO = 2,
    FRONTEND_SOUND_REAR = 4,
    FRONTEND_SOUND_MONO = 1,
};

struct SetupValueRange {
    s8 def, min, max;
};
extern const SetupValueRange frontend_setupTable[FRONTEND_SETUP_VALUES];

// The set-up values (signed bytes) and the five saved bytes after them.
extern s8 frontend_setupValues[FRONTEND_SETUP_SAVED];
// The game's language 0..4 (message texts and subtitle lines) and its
// subtitle switch: set-up values 10 and 20 as the front end last applied them.
extern u8 game_language;
extern u8 game_subtitlesOn;
// Set once the options record has been read.
extern u8 frontend_optionsLoaded;
// Slot table A: a human participant's controller 0..3, -1 an empty slot,
// below -1 a computer participant. Slot table B: each participant's team.
extern s8 frontend_slotController[FRONTEND_SLOTS];
extern s8 frontend_slotTeam[FRONTEND_SLOTS];
// The characters spawned for the controller slots on the menus.
extern Character* frontend_slotCharacters[FRONTEND_SLOT_CHARACTERS];

void frontend_loadDefaults();
// Puts every set-up value outside its range back to its default.
void frontend_clampSetup();
// The language and the subtitle switch take set-up values 10 and 20; a new
// language finds which message texts it has.
void frontend_applyLanguage();
// The sound output mode of the sound option (stereo, rear, mono).
void frontend_applySoundMode();
void frontend_applySoundOption();
// 1 when the match assigns teams.
s32 frontend_getSetupFlag();
// The team slot of a player while a multiplayer game or a front-end page
// runs (negative given as 0), else the player number.
s32 frontend_playerSlot(s32 player);
// The match's player count when the set-up says it counts and it is at most
// 4, else the controller count.
s32 frontend_playerCount();
void frontend_clearPlayerObjects();
// Both slot tables to their reset state: controller 0 in slot 0, the other
// slots empty, every team 0.
void frontend_resetSlots();

// Spawns the menu character c (a row of the menu's character table) for
// controller slot 0..3 on the slot's spawn record (id 16 + slot), releasing
// the slot's earlier one.
void frontend_spawnSlotCharacter(s32 slot, s32 c);

// The settings list's wheel: the places of n rows (1..23), front first, as
// x, y pairs; returns the vertical step.
s32 frontend_setupWheelPoints(s32 rows, s16 (*points)[2]);
