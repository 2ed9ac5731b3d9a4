// Object services that the main loop's set-up calls.
#pragma once

#include "port.h"
#include "game/frontend/fade.h"

