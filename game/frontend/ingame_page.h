// The front end's page while the game is played: START pauses the game and
// runs the pause menu (continue, and quit or restart with a confirmation),
// the play time of the save slot is counted, and a timed multiplayer match
// counts down and shows its time limit.
#pragma once

#include "port.h"

enum : s32 {
    INGAME_STICK_EDGE = 30,
    INGAME_PAUSE_COOLDOWN = 10,   // frames START cannot pause again and the menu ignores input
    INGAME_UNPAUSE_DELAY = 5,
    INGAME_SOUND_MOVE = 1581,
    INGAME_SOUND_CHOOSE = 1280,
    INGAME_SOUND_VOLUME = 24000,
    INGAME_LOCKED_MAP = 34,
    INGAME_NO_CLOCK_KEY = 199,    // while this task's level-start entry runs, play time stands still
};

extern u8 frontend_pausingPlayer;
// 0 continue; 1 and (multiplayer) 2 the other items; item + 2 its confirmation.
extern s8 frontend_pauseCursor;
extern s8 frontend_pauseCooldown;
extern s8 frontend_unpauseDelay;
extern s8 frontend_prevMenuStickX, frontend_prevMenuStickY;
extern s8 frontend_playTimeTicks;

void frontend_pageInGame();
