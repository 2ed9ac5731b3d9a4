// Game-sound start-up that the main loop calls.
#pragma once

#include "port.h"

// Starts the audio manager (its thread adds itself as a retrace client of
// the game scheduler) and the music player.
void audiomgr_init();
void music_init();
