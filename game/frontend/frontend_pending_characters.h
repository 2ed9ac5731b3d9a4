// Front-end services that spawning calls.
#pragma once

#include "port.h"
#include "game/frontend/setup.h"
#include "game/frontend/match_stats.h"

#include "game/frontend/msgbox.h"
