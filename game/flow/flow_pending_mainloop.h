// The level lifecycle's state that the main loop and the frame submission
// share.
#pragma once

#include "game/flow/level_load.h"
#include "game/flow/lifecycle.h"
