// Game-mode services that the level lifecycle calls, with the cutscene
// player's operations that it calls too.
#pragma once

#include "game/flow/cutscene.h"
#include "game/flow/cutscene_state.h"
#include "port.h"

void mode_clear();  // game/flow/mode.cpp

// Set while the race objects of a game mode run: the world update then
// updates them. A level's run starts with it clear.
extern u8 mode_objectFlag;
void modeObject_updateAll();  // game/flow/mode_object.cpp
