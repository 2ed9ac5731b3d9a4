// The players' statistics block (lives, health, score and two state values
// per player, the mode word and the presence mask), the two per-level start
// values, the HUD's per-level state that each level load resets, and the
// family of a character kind.
#pragma once

#include <cstddef>

#include "game/core/math_vec.h"
#include "port.h"

struct Character;

enum : s32 {
    PLAYER_STATS = 16,                // records for players 0..15
    PLAYER_BLOCK_SIZE = 524,
    PLAYER_DEFAULT_LIVES = 100,
    PLAYER_DEFAULT_HEALTH = 6,
    PLAYER_FIXED_LIVES = 6,           // lives while the front end fixes them
    PLAYER_MAX_HEALTH = 99,
    PLAYER_START_VALUES = 2,
    PLAYER_START_VALUE_LOW = 3,
    PLAYER_START_VALUE_HIGH = 6,
    HUD_SCALES = 6,
    HUD_RECORD_BYTES = 6,
    HUD_AREA_SIZE = 192,
};

// What player_setStat does (the value is the third argument).
enum : s32 {
    STAT_SET_STATE_A = 0,
    STAT_SET_STATE_B = 1,
    STAT_SET_LIVES = 2,      // 6 while the front end fixes lives
    STAT_ADD_LIVES = 3,      // up to 100
    STAT_LOSE_LIVES = 4,     // nothing while the front end fixes lives
    STAT_SET_HEALTH = 5,
    STAT_ADD_HEALTH = 6,     // up to 99
    STAT_LOSE_HEALTH = 7,    // down to 0
    STAT_SET_TAG = 8,
    STAT_SET_SCORE = 9,
    STAT_ADD_SCORE = 10,     // not while multiplayer scores are frozen
    STAT_LOSE_SCORE = 11,    // down to 0
};
// What player_getStat reads; any other kind answers the player number.
enum : s32 {
    STAT_GET_PRESENT = 0,
    STAT_GET_STATE_A = 1,
    STAT_GET_STATE_B = 2,
    STAT_GET_LIVES = 3,
    STAT_GET_HEALTH = 4,
    STAT_GET_TAG = 5,
    STAT_GET_SCORE = 6,
};

struct PlayerStat {
    s32 stateA;  // 0
    s32 stateB;  // 4
    s8 lives;    // 8
    s8 health;   // 9: kept equal to the character's for players 0..3
    u8 tag;      // 10
    u8 pad11;    // 11
    s32 score;   // 12
};
static_assert(sizeof(PlayerStat) == 16);
static_assert(offsetof(PlayerStat, lives) == 8);
static_assert(offsetof(PlayerStat, score) == 12);

// Cleared as a whole at every level start.
struct PlayerBlock {
    u32 modeWord;                  // 0
    PlayerStat stats[PLAYER_STATS];  // 4
    u8 unused[262];                // 260: only ever cleared
    u16 presenceMask;              // 522: bit n, player n takes part
};
static_assert(sizeof(PlayerBlock) == PLAYER_BLOCK_SIZE);
static_assert(offsetof(PlayerBlock, stats) == 4);
static_assert(offsetof(PlayerBlock, presenceMask) == 522);

// The HUD's state that every level load resets: the health display's slide
// position (hidden), its six pop scales, six record bytes, the counters, a
// work area and the HUD's own projection.
struct HudLevelState {
    float slide[3];
    float popScales[HUD_SCALES];
    u8 recordBytes[HUD_RECORD_BYTES];
    u8 displayedCount;
    u8 popCount;
    s32 showTimer;
    s32 countdown;
    u8 area[HUD_AREA_SIZE];
    FixedMatrix projection;
    u16 projectionNorm;
};

extern PlayerBlock player_block;
extern u8 player_levelStartValues[PLAYER_START_VALUES];  // the two per-level start values (3 or 6)
extern HudLevelState hud_levelState;

// Players 16 and above (and negative numbers) are ignored: set does
// nothing, get answers 0.
void player_setStat(s32 player, s32 kind, s32 value);
s32 player_getStat(s32 player, s32 kind);
// Clears the block (main loop, before a level start).
void player_clearBlock();
// At level start: the block cleared and set up for the players in the mask.
void player_resetStats(s32 modeWord, s32 presenceMask);
// At level start: both start values 6 in multiplayer or with progress bit
// 192 set, else 3.
void player_setStartValues();
// Both start values = value (a character command; the slot is not used).
void player_setLevelStartValues(s32 slot, s32 value);
// Per frame, unless the start spread is on: the health of players 0..3 in
// the mask is copied from their characters.
void player_copyCarriedValues(s32 presenceMask);
// At level load: the HUD's per-level state.
void level_resetCounters();
// The first kind of the kind's family, or the kind itself.
s32 kind_familyHead(const Character* ch);

enum : s32 {
    PLAYER_STAT_SAVED_READ = 6,   // player_getStat kind: the word at 12 of the record
    PLAYER_STAT_SAVED_WRITE = 9,  // player_setStat kind: the same word
};
struct Player;
// Level rule 24, per frame with the player.
void level_rule24(Player* player, s32 map, u32* state);
