// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/particles_pending_charfx.h"

void rope_startForCharacter(Character*) { port_not_ported("rope_startForCharacter"); }
void fxpreset_playCharacterSound(Character*) { port_not_ported("fxpreset_playCharacterSound"); }
void fxpreset_startJointEmitters(Character*, s32) { port_not_ported("fxpreset_startJointEmitters"); }
void fxpreset_startOnCharacterA(Character*, s32, s32) { port_not_ported("fxpreset_startOnCharacterA"); }
void fxtask_startTask88(Character*) { port_not_ported("fxtask_startTask88"); }
