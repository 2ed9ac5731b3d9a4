// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_trails.h"

s32 charfx_findEffect(Character*, void*) { return port_not_ported("charfx_findEffect"); }
