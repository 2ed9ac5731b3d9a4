// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_props.h"

void prop_updateGate(Prop*) { port_not_ported("prop_updateGate"); }
void prop_updateFacingLift(Prop*) { port_not_ported("prop_updateFacingLift"); }
void prop_updateGearScroll(Prop*) { port_not_ported("prop_updateGearScroll"); }
void prop_updateBobAnimated(Prop*) { port_not_ported("prop_updateBobAnimated"); }
void prop_updateAttachToProp(Prop*) { port_not_ported("prop_updateAttachToProp"); }
void prop_updateLauncher(Prop*) { port_not_ported("prop_updateLauncher"); }
void prop_updateTippingPlatform(Prop*) { port_not_ported("prop_updateTippingPlatform"); }
void prop_updateFollowProp(Prop*) { port_not_ported("prop_updateFollowProp"); }
void prop_updateFollowCharacter(Prop*) { port_not_ported("prop_updateFollowCharacter"); }
void dbobj_notifyPlatePressed(Prop*) { port_not_ported("dbobj_notifyPlatePressed"); }
void prop_setSoundPitchVolume(Prop*, s32, s32) { port_not_ported("prop_setSoundPitchVolume"); }
