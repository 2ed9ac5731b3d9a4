// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_props.h"

void prop_updateGearScroll(Prop*) { port_not_ported("prop_updateGearScroll"); }
void prop_updateBobAnimated(Prop*) { port_not_ported("prop_updateBobAnimated"); }
void prop_setSoundPitchVolume(Prop*, s32, s32) { port_not_ported("prop_setSoundPitchVolume"); }
