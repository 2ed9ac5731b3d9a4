// Reaction sequences: up to three animations a character plays when
// something happens to it.
#pragma once

#include <cstddef>

#include "port.h"

// One stage of a reaction.
struct ReactionStage {
    u16 animation;  // 0: animation number of the kind; 0 the sequence ends here
    u8 speed;       // 2: percent, 0 = 100
    u8 timing;      // 3: bit 0 the stage's hit flag; bits 1..7 the duration
};
static_assert(sizeof(ReactionStage) == 4);

// One 24-byte record of a kind's reaction table, keyed by its code.
struct ReactionRecord {
    u8 code;                  // 0
    u8 bytes01[3];            // 1
    u32 soundWord;            // 4: played when the reaction starts, 0 none
    u8 hitTimer;              // 8
    u8 byte09;                // 9
    ReactionStage stages[3];  // 10
    u16 endMark;              // 22: read only as the end mark of stage 2
};
static_assert(sizeof(ReactionRecord) == 24);
static_assert(offsetof(ReactionRecord, soundWord) == 4);
static_assert(offsetof(ReactionRecord, stages) == 10);
static_assert(offsetof(ReactionRecord, endMark) == 22);

struct Character;

// The index of the first record of the kind's reaction table with this code;
// 0 when there is none (0 doubles as "not found").
s32 character_findAnimKey(s32 code, const Character* ch);
// Plays the current stage of record animKey and moves to the next stage.
void character_playAnimKey(s32 slot, Character* ch);
// The per-update step of a reacting character.
void character_updateReaction(Character* ch);
