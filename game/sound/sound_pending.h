// Game-sound services of the parts not ported yet, and the audio manager's
// stop that the boot's reset thread calls.
#pragma once

#include "game/sound/audio_heap.h"
#include "game/sound/speech.h"
#include "port.h"

// Stops the audio thread if it was started.
void audiomgr_stopThread();
