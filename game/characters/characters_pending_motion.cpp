// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_motion.h"

s32 character_turnTowards(Character*, s32, s32) { return port_not_ported("character_turnTowards"); }
void character_approachSpeed(Character*, s32, float, float, float) { port_not_ported("character_approachSpeed"); }
u16 math_angleOfVector(float, float) { return (u16)port_not_ported("math_angleOfVector"); }
void math_approachPoint2(float*, float*, float, float, float) { port_not_ported("math_approachPoint2"); }
