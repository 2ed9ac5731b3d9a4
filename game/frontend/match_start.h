// A multiplayer match from the menus to the game and back: the match start
// derives the rules and the participants from the chosen menu entry and the
// set-up values and asks for the match's level; the partners (second
// participants beside a human on free controllers); the way back when the
// game or match ends; the results page.
#pragma once

#include "port.h"

enum : s32 {
    MATCH_MODES = 10,
    MATCH_LAYOUTS = 9,           // view layouts for 0..8 participants
    MATCH_RESULT_RECORDS = 6,
    MATCH_PARTNERS_MAX = 4,
    MATCH_KIND_PARTNERS = 8,     // entries of this kind may bring partners
    MATCH_SOUND_MOVE = 1581,
    MATCH_RESULTS_TIME_OUT = 2400,
};

// Per mode: the feature word, option bits and rule bits.
struct MatchModeRow {
    u32 features;
    u16 options;
    u16 rules;
};
extern const MatchModeRow match_modes[MATCH_MODES];

// The results cutscenes: map, cutscene A, cutscene B.
struct MatchResultRecord {
    s16 map;
    u8 a, b;
};
static_assert(sizeof(MatchResultRecord) == 4);
extern const MatchResultRecord match_resultRecords[MATCH_RESULT_RECORDS];

// Values the match start writes for the game modes and the character spawn.
extern s32 mode_matchValue;      // the game modes' mode value
extern u8 mode_goalByte;
extern s32 mode_startValues[3];  // A, B, C
extern s32 mode_spawnCounter;
extern u8 mode_endByte;          // cleared on the way back from a game
extern u8 game_playerSpawnByte;  // copied into every player character by the spawn
extern s32 game_playerSpawnWord;
extern u8 frontend_partnerSlots[MATCH_PARTNERS_MAX];
extern s32 frontend_bestTimes[2];
extern s16 frontend_lapTimes[2];
extern u8 frontend_lapCounter;
extern u8 frontend_choiceToggle;
extern s32 frontend_exitReason;   // the reason the game ended with
extern s8 frontend_lastResultsStickX;

// The view layout for a participant count; nine or more share the layout of
// five to eight.
s32 match_viewLayout(s32 participants);

void frontend_startMatch();
// With a list: the free controllers, up to the human count; without: the
// partner slots are inserted. Returns the number of partners (0: none).
s32 frontend_addPartners(u8* list);
void frontend_enterFromGame(s32 reason);
void frontend_afterMatch();
void frontend_pageResults();

extern u8 frontend_matchStart;     // set when a match starts
extern u8 frontend_matchEntrance;  // the entrance of the match set-up

enum : u16 {
    FRONTEND_OPTION_FIXED_LIVES = 0x1,  // lives fixed at 6 and never lost
};
extern u16 frontend_optionWord;      // the front end's option word
extern u8 frontend_scoreFreeze;      // non-zero: multiplayer scores do not grow
extern u8 frontend_fixedStart;       // the match record's fixed-start byte
extern u8 frontend_matchOption3;     // match option byte 3
extern u8 frontend_eliminationFlag;  // the match's elimination flag: a lost life does not respawn
extern s8 frontend_saveSlot;         // the current save slot, negative when none is in use
