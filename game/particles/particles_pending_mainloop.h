// Start-up services of the pad and sound-heap code that the main loop calls.
#pragma once

#include "port.h"

// Zeroes the audio heap area (0x3E000 bytes at 0x80044B20).
void sound_clearAudioHeap();
// Controller and rumble set-up at start.
void pad_init();
void pad_initRumblePaks();
