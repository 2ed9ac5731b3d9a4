// Start-up services of the pad and sound-heap code that the main loop calls.
#pragma once

#include "game/particles/pad.h"
#include "port.h"

// Zeroes the audio heap area (0x3E000 bytes at 0x80044B20).
void sound_clearAudioHeap();
