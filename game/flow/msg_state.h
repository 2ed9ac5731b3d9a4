// Game-state words that the game-state messages (system 5) set and read, and
// the small helpers that every message handler shares.
#pragma once

#include "game/flow/message.h"
#include "port.h"

struct Character;

// The next "set progress bit" command is skipped (and this cleared).
extern u8 task_skipNextSet;
// Two timer words set from the counter.
extern u32 game_timerWords[2];
// The game flags word (ORed by command 14, tested by question 42).
extern u32 game_flags;
// Two masks whose bits commands 15 and 16 clear and set.
extern u32 game_maskWords[2];
// Option bits shared with other modules: bit 0 read by the player stats,
// 0x10 and 0x40 asked about, 0x80 set after the remaining time is shown.
extern u16 game_optionWord;

enum : u16 {
    GAME_OPTION_ASKED_5 = 0x10,
    GAME_OPTION_ASKED_15 = 0x40,
    GAME_OPTION_TIME_SHOWN = 0x80,
};

enum : u32 {
    GAME_FLAG_STAT_51 = 0x200,  // in single player, player statistic 2 set to 51
};

// Extra i (1-based, as the handlers' tables count them).
static inline s32 msg_extra(const MessageBlock* block, s32 i) { return block->extra[i - 1]; }
// The number of extras that came with the message.
static inline s32 msg_extraCount() { return msg_wordCount - 2; }
// Start and stop blocks come from scripts: word 0 is the target code and the
// extras follow it, so extra i is word i and the count is the words less one.
static inline const s32* msg_startExtras(const MessageBlock* block) { return &block->op; }
static inline s32 msg_startExtra(const MessageBlock* block, s32 i) { return msg_startExtras(block)[i - 1]; }
static inline s32 msg_startExtraCount() { return msg_wordCount - 1; }
// A 16.16 extra as a float.
static inline float msg_fixed(s32 word) { return (float)word * (1.0f / 65536.0f); }
// The system number of a target code passed as an extra.
static inline s32 msg_systemOf(s32 target) { return ((u32)target >> MSG_SYSTEM_SHIFT) & 15; }
// The Character of a character target (0x2000 | spawn index), or null when
// the target is another kind or names no Character.
Character* msg_characterOfTarget(s32 target);

// The game-state answers that need the random generator: the weighted
// choice of question 34 over n weights.
s32 msg_weightedChoice(s32 n, const s32* weights);
