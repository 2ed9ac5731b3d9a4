// The statistics of a multiplayer match: hits, takedowns and team kills as
// the characters report them, the table of each victim's last attacker, and
// the end check that ranks the slots or teams and says when the match is
// over.
#pragma once

#include "port.h"

struct Character;

enum : s32 {
    MATCH_SLOTS = 16,
    MATCH_SCORE_MAX = 9999,
    MATCH_PARTNER_KIND = 10,   // a partner plays beside a human on a controller of its own
    MATCH_GOAL_BONUS = 1000,
    MATCH_RESULT_COUNTERS = 6,
};

// The human participants' result counters (six 16-bit counters each).
enum : s32 {
    MATCH_HITS = 0,
    MATCH_SPARE = 1,
    MATCH_DOT_HITS = 2,
    MATCH_VALUE = 3,
    MATCH_HITS_TAKEN = 4,
    MATCH_TEAM_KILLS = 5,
};

extern u8 frontend_participantKind[MATCH_SLOTS];
// Per victim slot: the scoring attacker's slot | 0x80; bit 7 marks it new.
extern u8 frontend_lastAttackers[MATCH_SLOTS];
// The placing of each slot (team games) or team (1 = first).
extern u8 frontend_teamWon[MATCH_SLOTS];
extern s8 frontend_eliminationPlaces[MATCH_SLOTS];  // -1 still in
extern s8 frontend_nextPlace;
extern s8 frontend_winnerSlot;
extern u8 frontend_matchOver;
extern s16 frontend_scoreCorrections[MATCH_SLOTS];
// Each participant's match value (the characters' behaviour keeps it); the
// ranking breaks ties on it.
extern s16 frontend_matchValues[MATCH_SLOTS];
extern u8 frontend_matchTeamMask;
// The participant count the game flow took at the match start.
extern s8 game_matchParticipants;

// A participant's score (16-bit, in the menu record).
s32 frontend_matchScore(s32 slot);
void frontend_setMatchScore(s32 slot, s32 score);
// Counter n of a human participant's result record.
s32 frontend_resultCounter(s32 slot, s32 n);
void frontend_setResultCounter(s32 slot, s32 n, s32 value);

void frontend_characterContact(Character* attacker, Character* victim, s32 kind);
s32 frontend_matchQuery();
// The last-attacker byte of a slot, its bit 7 cleared after reading.
s32 frontend_takeMatchPending(s32 slot);
// The signed last-attacker byte at an index (0 outside the table).
s32 frontend_matchTableByte(s32 index);
