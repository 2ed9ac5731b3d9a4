// Player services that the frame's drawing passes call or read. The fields
// behind them belong to the player record, whose layout the player module
// fixes.
#pragma once

#include "port.h"

// The two 16-byte look-at records of the player camera, one block per frame
// parity, loaded by the frame's microcode switch.
struct PlayerLookAt {
    u8 records[2][16];
};
static_assert(sizeof(PlayerLookAt) == 32);
extern PlayerLookAt player_lookAt[2];

// The player's draw-order bit: set, the world's object pass A is drawn
// before the second prop pass; clear, pass B is.
s32 player_drawOrderBit(s32 player);
// 1 when the player's clip sign value is negative.
s32 player_clipSignNegative(s32 player);
