// Game modes, race objects and waypoints as the message handlers reach them.
#pragma once

#include "game/flow/message.h"
#include "port.h"

enum : s32 {
    MODE_SLOTS = 16,
};

// The per-slot values of the game modes.
extern float mode_slotValues[MODE_SLOTS];
extern float mode_slotVelocities[MODE_SLOTS];
extern u8 mode_slotFlags[MODE_SLOTS];
extern s8 mode_slotTable[MODE_SLOTS];
extern s8 mode_botLevel;   // the computer-player level
extern s32 mode_word;      // the mode word of system 15 command 2

// The operations of system 15 that the game modes own (mode.cpp).
s32 mode_command(s32 id, s32 op, MessageBlock* block);
s32 mode_ask(s32 id, s32 op, MessageBlock* block);
s32 mode_pickMidRangeTarget(s32 id, MessageBlock* block);
// Not ported yet: the level's player table values and the kind values.
s32 mode_slotValue(s32 slot);
void mode_clearSlotValue(s32 slot);
s32 mode_kindValue(s32 kind);
// Sets the two slots' sight bits when a clear ray joins their characters
// (mode_visibility.cpp).
void mode_testVisibility(s32 a, s32 b);
// The game mode takes back player p's timed item.
void mode_releaseItem(s32 player, s32 how);
// The game mode's per-update step of race object m (its lateral position
// and its motion along the course) at the rate.
void modeObject_step(s32 m, s32 unused, float rate);
