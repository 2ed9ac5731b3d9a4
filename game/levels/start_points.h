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
