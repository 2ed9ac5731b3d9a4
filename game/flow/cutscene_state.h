// The cutscene player's state that other modules read and set directly:
// slot 0's running byte and number, the last and next cutscene, the pending
// start after a map change, and the flags that the start scan finds.
#pragma once

#include "port.h"

// 1 while slot 0 plays a cutscene (2 while a chained one is being started).
extern u8 cutscene_running;
// Set while slot 0's cutscene drives the camera itself: slot 0's player
// switch (event 5/19), cleared with the slot.
u8& cutscene_ownCamera();
extern u8 cutscene_slotNumber;    // the number of the cutscene in slot 0
extern u8 cutscene_lastNumber;    // the last cutscene started from idle
extern u8 cutscene_nextNumber;    // the chain request: number + 1, 0 none
extern u8 cutscene_nextMap;       // and its map
extern u8 cutscene_chainAtEnd;    // chain into the next cutscene at the end
extern u8 cutscene_unskippable;
extern u8 cutscene_skipped;       // the last cutscene was skipped

extern u8 cutscene_pendingStart;      // number + 1 of a cutscene to start after a map change, 0 none
extern u8 cutscene_pendingContinues;  // the pending start continues a running cutscene
extern u8 cutscene_pendingByte;       // the cutscene's pending byte
extern u8 cutscene_hookIndex;         // start hook of the last start
extern s32 cutscene_hookArgument;     // its argument
extern u8 cutscene_playerBytes[3];    // player-wide state cleared at each level load
extern u8 cutscene_levelBytes[4];     // per-level state
extern u32 cutscene_levelWords[6];    // per-level state

// Counted down by one each frame by the cutscene player while non-zero;
// while it runs the held items follow the pending animation request.
extern u8 cutscene_holdCountdown;
// Set by the character code around the entry cutscene's start.
extern u8 cutscene_entryFlag;
extern u8 cutscene_startedFlag;

// Sets the cutscene camera's target point and angle (degrees).
void cutscene_setCameraTarget(float x, float y, float z, float angle);
