// The frame and level lifecycle: the level state and the maps, level change
// requests, the frame step with its per-frame update of every system, the
// frame-time block that every moving thing reads, and the pause switch.
// Everything here runs on the game's main thread.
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

enum : u32 {
    GAME_FRONTEND_MAP = 5,
    GAME_FRAME_TIME_RING = 10,
    GAME_PAUSE_HOLD = 2,
    GAME_PAUSE_OBJECT_MESSAGE = 71,   // sent to every object when a pause begins
    GAME_OVERLAY_SEED = 0x81280783,   // re-seed on every frame of overlay screen 2
};

// The change request types.
enum : s32 {
    GAME_CHANGE_RELOAD = 1,           // keep the players, load another map
    GAME_CHANGE_RELOAD_ENTRANCE = 2,  // as 1, with the entrance
    GAME_CHANGE_HALT = 3,             // single player only: stop
    GAME_CHANGE_NEW_GAME = 4,         // start afresh with the player words
    GAME_CHANGE_FRONTEND = 5,
    GAME_CHANGE_NEW_GAME_FRONTEND = 6,
};

extern u8 game_levelState;
extern u32 game_currentMap;        // map id of the loaded level (the front end is map 5)
extern u32 game_nextMap;           // the map the next load uses
extern u32 game_previousMap;       // the map that was current before the last load
extern u8 game_multiplayer;        // 1 on the multiplayer maps
extern u8 game_entrance;           // chooses the player start point of the next map
extern u16 game_carriedValue;      // the first player's carried value kept across a change
extern u16 game_playerMode;        // level-start word: the player mode
extern u16 game_presenceMask;      // level-start word: one bit per player in play
extern u8 game_levelEntryPhase;    // 2 after a start, >= 1 after a load, 0 from the first frame on
extern u8 game_whiteFlash;         // the next load clears the frame buffers to white
extern u8 game_paused;
extern u8 game_blankScreen;        // the frame loop blanks the screen (split screen: the depth clear fills it black)
extern u8 game_pauseRequest;       // applied at the end of a built frame
extern u8 game_pauseHold;          // 2 while paused, then counts down per frame
extern s16 game_framesInFlight;    // frames handed over whose graphics-done message has not come back
extern u16 game_frameCounter;      // counted by the frame builder
extern u32 game_inputWord;         // the controllers as read this frame
// The next free command of the frame's display list.
extern DisplayListCommand* game_displayListCursor;

// The frame-time block.
extern u32 game_rawFrameTicks;
extern u8 game_timeDivisor;        // 0 normal; 1 frozen; N >= 2 slow motion by N
extern u32 game_tickRemainder;
extern u8 game_tickParity;
extern u8 game_halfTicks;
extern float game_frameTime;       // this frame's time in 30 Hz frames
extern float game_frameTimeInverse;
extern float game_frameTimeSmooth;
extern float game_frameTimeSmoothInverse;
extern s32 game_totalTicks;
extern s32 game_totalTicksMod30;
extern float game_frameTimeRing[GAME_FRAME_TIME_RING];
extern u8 game_frameTimeRingIndex;
extern u8 game_frameTimeRingCount;

// Asks for a level change; the main loop carries it out once the frames in
// flight have come back.
void game_requestLevelChange(s32 type, s32 map, s32 entrance, s32 word4, s32 word5);
// Runs the frames of the loaded level until it ends or a change is requested.
void game_runLevel();
// Handles one message of the frame queue; 0 when the level is over, else 1.
s32 game_stepFrame();
void game_updateSystems();
s32 game_updateWorld();
void game_updateLogic();
void game_updateFrameTime();

enum : u8 {
    LEVEL_PROGRESS_MESSAGE_66 = 1 << 2,  // message 66 was read: action code 66 does nothing
};
// The level progress flag byte.
extern u8 level_progressFlag;
// The map and entry a continue after a lost life goes back to.
extern u8 game_continueMap;
extern u8 game_continueEntry;
// The human players and the lives still in play (a lost last life lowers them).
extern u8 game_humansInPlay;
extern u8 game_livesInPlay;
// The demo byte: set while the game plays its demo.
extern u8 game_demoByte;
extern u8 level_introFlag;    // non-zero while the level's introduction runs
extern u8 level_respawnView;  // the respawn view byte
// The shared look distance: how far ahead of the eye a camera given by its
// angles looks (no writer yet).
extern float game_lookDistance;
