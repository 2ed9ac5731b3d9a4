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

// The operations of system 15 that the game modes own.
s32 mode_command(s32 id, s32 op, MessageBlock* block);
s32 mode_ask(s32 id, s32 op, MessageBlock* block);
s32 mode_pickMidRangeTarget(s32 id, MessageBlock* block);
// Waypoints: the index of a waypoint id (-1 none) and its position (0 when
// it cannot be read).
s32 waypoint_findById(s32 id);
s32 waypoint_getPosition(s32 index, float* out);
s32 waypoint_bandOfHeight(float y);
s32 waypoint_routeStep(s32 from, s32 to);
s32 waypoint_route(s32 from, s32 to);
// The tag byte of waypoint index (-1 when it cannot be read).
s32 waypoint_tagOf(s32 index);
