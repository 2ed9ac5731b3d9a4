// Object services that the main loop's set-up calls.
#pragma once

#include "port.h"

// Clears the per-view overlay and zoom state.
void fade_resetAll();
