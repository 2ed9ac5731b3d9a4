// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_charfx.h"

void levelobj_startCharacterLights(Character*) { port_not_ported("levelobj_startCharacterLights"); }
void fxpreset_startJointEmitters(Character*, s32) { port_not_ported("fxpreset_startJointEmitters"); }
void levelobj_startTask69(Character*, s32, s32) { port_not_ported("levelobj_startTask69"); }
void levelobj_startPulseLightTask(Character*) { port_not_ported("levelobj_startPulseLightTask"); }
void levelobj_startTask84(Character*, s32, s32) { port_not_ported("levelobj_startTask84"); }
void levelobj_startTask85(Character*, s32, s32) { port_not_ported("levelobj_startTask85"); }
void fxtask_startTask88(Character*) { port_not_ported("fxtask_startTask88"); }
void levelobj_startJointEffect(Character*) { port_not_ported("levelobj_startJointEffect"); }
