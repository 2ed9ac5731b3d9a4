// Game-sound start-up that the main loop calls.
#pragma once

#include "game/sound/audio_setup.h"
#include "game/sound/music.h"
#include "port.h"
