// The level lifecycle's state that the main loop and the frame submission
// share, and the lifecycle routines that are not ported yet.
#pragma once

#include "gfx/gfx_dl.h"
#include "port.h"

// The level state: 0 level running; 1 and 5 front end, then a level; 2 start
// a level; 3 load game_nextMap; 4 halt. The main loop acts on it at the top
// of each turn; change requests set it during play.
enum : u8 {
    GAME_LEVEL_RUNNING = 0,
    GAME_LEVEL_TO_FRONTEND = 1,
    GAME_LEVEL_START = 2,
    GAME_LEVEL_LOAD = 3,
    GAME_LEVEL_HALT = 4,
    GAME_LEVEL_FRONTEND = 5,
};

extern u8 game_levelState;
extern u32 game_nextMap;        // the map the next load uses
extern u16 game_playerMode;     // level-start word: the player mode
extern u16 game_presenceMask;   // level-start word: one bit per player in play
extern s16 game_framesInFlight; // frames handed over whose graphics-done message has not come back
extern u16 game_frameCounter;   // counted by the frame builder
// The next free command of the frame's display list.
extern DisplayListCommand* game_displayListCursor;

// Runs the frames of the loaded level until it ends or a change is requested.
void game_runLevel();
// Prepares the players, views and game mode of a new game or map; returns 1.
s32 level_start(u16 playerMode, u16 presenceMask, u16 map);
// Loads the level of game_nextMap.
void level_load();
