// Start-up services of the pad and sound-heap code that the main loop calls.
#pragma once

#include "game/particles/glow.h"
#include "game/particles/pad.h"
#include "port.h"
