// The sound services the effect callbacks call.
#pragma once

#include "port.h"

// Stops the playing sound effects of class 1.
void sound_stopAllClass();
