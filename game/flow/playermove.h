// Scripted player moves (the players' system of the messages): up to three
// records of a player walked to a start point over a countdown, stepped by
// the task list's level-start passes.
#pragma once

#include <cstddef>

#include "port.h"

enum : s32 {
    PLAYERMOVE_RECORDS = 3,
};

enum : u8 {
    PLAYERMOVE_FREE = 0,
    PLAYERMOVE_REQUESTED = 1,
    PLAYERMOVE_RUNNING = 2,
};

struct PlayerMove {
    u8 state;          // 0: PLAYERMOVE_*
    u8 player;         // 1: player number
    u8 startPoint;     // 2: start-point index
    u8 unused3;        // 3
    s16 countdown;     // 4: in half ticks
    u16 unused6;       // 6
    u32 flags;         // 8: bit 0 leave the Character's own update running, bit 1 no end event
    float speed;       // 12
    u32 restoreValue;  // 16: the player value put back at the end
};
static_assert(offsetof(PlayerMove, countdown) == 4);
static_assert(offsetof(PlayerMove, flags) == 8);
static_assert(offsetof(PlayerMove, speed) == 12);
static_assert(offsetof(PlayerMove, restoreValue) == 16);
static_assert(sizeof(PlayerMove) == 20);

extern PlayerMove playermove_records[PLAYERMOVE_RECORDS];
// 1 while a move runs.
extern s32 playermove_active;

// The move step of a level-start pass: starts requested moves, counts running
// ones down and ends them.
void playermove_step(s32 pass);
// While a move runs, the player update pushes the player's listener and
// position along the line between them by the move's speed.
void playermove_push(s32 p);
// Non-zero when one of the first n move records is in use.
s32 playermove_anyBusy(s32 n);
