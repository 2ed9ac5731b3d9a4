// Level-load services that the task list calls.
#pragma once

#include "port.h"

// The level-load autosave: with a save requested, the save lock clear and a
// map that allows saving, records the map in the save slot and requests the
// write of the current slot.
void level_autosave();
