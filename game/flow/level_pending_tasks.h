// Level-load services that the task list calls.
#pragma once

#include "game/flow/level_load.h"
