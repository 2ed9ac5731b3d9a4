// Effect-kind services that the object system and the timed tasks call.
#pragma once

#include "port.h"

// The level-load hook of the effect kinds: sets four per-player bytes to 255.
void object_levelLoadHook();
// Releases the four blocks attached to an effect or task object through the
// heap's deferred release.
void fxutil_releaseFrameBlocks(void** blockPointers);
