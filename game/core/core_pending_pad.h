// Engine services that the pad code calls.
#pragma once

#include "port.h"

// Overwrites the player controller records from the demo input table for this frame.
void demo_playbackStep();
