// Game-sound services of the parts not ported yet, and the audio manager's
// stop that the boot's reset thread calls.
#pragma once

#include "game/sound/audio_heap.h"
#include "port.h"

// Stops the audio thread if it was started.
void audiomgr_stopThread();
// The speech lines' message ring, set up from the audio heap.
void speech_init(AudioHeap* heap);
