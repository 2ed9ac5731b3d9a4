// Where characters start in a level, and the level links that tie the
// level's objects to each other.
#pragma once

#include <cstddef>

#include "port.h"

// One record of the start point asset (3/12/level/6), 24 bytes.
struct StartPoint {
    s16 x;              // 0
    s16 y;              // 2
    s16 z;              // 4
    u8 lookAngle;       // 6: 256ths of a turn
    u8 heading;         // 7: 256ths of a turn
    float viewX;        // 8: view point
    float viewY;        // 12
    float viewZ;        // 16
    u8 value;           // 20: passed out to the caller
    s8 behaviourValue;  // 21: copied to the character's behaviour record
    s8 redirect;        // 22: start point used instead on request, 0 none
    u8 byte23;          // 23
};
static_assert(sizeof(StartPoint) == 24);
static_assert(offsetof(StartPoint, lookAngle) == 6);
static_assert(offsetof(StartPoint, viewX) == 8);
static_assert(offsetof(StartPoint, value) == 20);

// One record of the level link asset (3/12/level/4), 24 bytes.
struct LevelLink {
    u16 first;        // 0
    u16 targetCount;  // 2: target codes used, 0..8; 0 spent
    u32 value;        // 4
    u16 targets[8];   // 8: target codes (system in bits 12..15, entity in bits 0..11)
};
static_assert(sizeof(LevelLink) == 24);
static_assert(offsetof(LevelLink, value) == 4);
static_assert(offsetof(LevelLink, targets) == 8);

struct Character;

enum : s32 {
    START_POINT_SIZE = 24,
    START_POINT_TEAMS = 2,           // team 0 and every other team
    START_POINT_NO_ARRAY = 1,        // startPoint_choose: the level has no start points
    START_POINT_NO_PLAYER = 255,     // the player number of a character no player plays
    START_POINT_REMEMBERED = -1,     // index: the character's remembered start point
    START_POINT_INDEX_MASK = 0xFFF,
};

// The level's start points (3/12/level/6) and their count; null until the
// level's load, and again once a level change forgets them.
extern StartPoint* startPoint_records;
extern s32 startPoint_count;
// Bit i allows start point i to the start spread: [0] team 0, [1] the others.
extern u32 startPoints_teamMasks[START_POINT_TEAMS];
// Set: a multiplayer start spreads the players over the allowed start points.
extern u8 startPoints_spread;

// What a start point gives its caller.
struct StartPointChoice {
    float pos[3];
    float view[3];
    s32 lookAngle;  // 256ths of a turn
    s32 heading;    // 256ths of a turn
    s32 value;      // byte 20
    s32 behaviourValue;  // byte 21
    s32 redirectFlag;
    s32 index;  // the start point chosen (after a redirect)
};

// Loads the level's start points; without a whole record one is made from
// the level's first spawn record (or a fixed point without any).
void startPoints_load(s32 map);
// The level's hook of the start data: nothing.
void startPoints_levelHook();
// Forgets the start points so that the next load makes a new array.
void startPoint_forget();
// Chooses the start point of a player (255: of no player) and fills the
// choice: 0, or START_POINT_NO_ARRAY.
s32 startPoint_choose(s32 playerNumber, s32 index, s32 redirect, StartPointChoice* out);
void startPoint_placeCharacter(Character* ch, s32 index, s32 redirect);
void startPoint_respawnCharacter(Character* ch, s32 index);
void character_setStartIndex(Character* ch, s32 index);
s32 character_getStartIndex(Character* ch);
