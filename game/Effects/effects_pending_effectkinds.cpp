// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_effectkinds.h"

void fxobj_characterAction84(Character*, s32, s32) { port_not_ported("fxobj_characterAction84"); }
