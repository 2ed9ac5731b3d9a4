// Cutscene-player and game-mode services that the level lifecycle calls.
#pragma once

#include "port.h"

extern u8 cutscene_pendingStart;  // number + 1 of a cutscene to start after a map change, 0 none
extern u8 cutscene_pendingContinues;  // the pending start continues a running cutscene
extern u8 cutscene_pendingByte;  // the cutscene's pending byte
extern u8 cutscene_hookIndex;  // start hook of the pending start
extern s32 cutscene_hookArgument;  // its argument
extern u8 cutscene_playerBytes[3];  // player-wide state cleared at each level load
extern u8 cutscene_levelBytes[4];  // per-level state
extern u32 cutscene_levelWords[6];  // per-level state

void cutscene_advanceTime(s32 slot);
void cutscene_fireEvents(s32 pass, s32 slot);
void cutscene_updateTracks(s32 slot);
void cutscene_applyActors(s32 slot);
void cutscene_checkEnd(s32 slot);
void cutscene_reset(s32 slot);
void cutscene_start(s32 map, s32 number, s32 slot, s32 hookIndex, s32 hookArgument);
void cutscene_updateActors();
void mode_clear();  // game/flow/mode.cpp

// Set while the race objects of a game mode run: the world update then
// updates them. A level's run starts with it clear.
extern u8 mode_objectFlag;
void modeObject_updateAll();
