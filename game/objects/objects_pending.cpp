// The effect kinds are not ported yet.
#include "game/objects/objects_pending.h"

void object_levelLoadHook() { port_not_ported("object_levelLoadHook"); }

void fxutil_releaseFrameBlocks(void** blockPointers) { port_not_ported("fxutil_releaseFrameBlocks"); }
