// Game-sound start-up that the main loop calls.
#pragma once

#include "port.h"

#include "game/sound/audio_setup.h"

// Starts the music player.
void music_init();
