// Engine-core state that the level links read.
#pragma once

#include "port.h"

// Added to the spawn indexes of the level's link codes; written by the
// level's object loader.
extern u8 level_spawnIndexBase;
