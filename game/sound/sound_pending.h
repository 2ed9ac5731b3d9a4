// Game-sound services that the boot's reset thread calls.
#pragma once

#include "port.h"

// Stops the audio thread if it was started.
void audiomgr_stopThread();
