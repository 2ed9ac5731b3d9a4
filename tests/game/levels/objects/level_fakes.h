// Fakes shared by the level tests: they take the place of routines of modules
// that are not built yet (or, for object_kill, record the kills) and log each
// call in level_calls.
#pragma once

#include <string>
#include <vector>

#include "game/core/object.h"

extern std::vector<std::string> level_calls;
// The objects that the prop effect fake hands out, one per prop index.
extern ObjectHeader level_effects[4];
// The last effect sprite the sprite fake made (its block, extra bytes after it).
extern u8* level_lastSprite;
