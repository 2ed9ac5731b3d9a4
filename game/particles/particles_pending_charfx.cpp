// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_charfx.h"

void fxpreset_startJointEmitters(Character*, s32) { port_not_ported("fxpreset_startJointEmitters"); }
void fxtask_startTask88(Character*) { port_not_ported("fxtask_startTask88"); }
