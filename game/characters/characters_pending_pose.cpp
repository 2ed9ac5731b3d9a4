// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/characters/characters_pending_pose.h"

// The parameters are unnamed since nothing reads them; when the stop is skipped, the character
// stays as it was.
void character_floatOnLiquid(Character*, float, float) { port_not_ported("character_floatOnLiquid"); }
void character_applyLiquidCurrent(Character*) { port_not_ported("character_applyLiquidCurrent"); }
void character_leashToHome(Character*) { port_not_ported("character_leashToHome"); }
void character_rideSurface(Character*) { port_not_ported("character_rideSurface"); }
// The slot returned is whatever port_not_ported gives, and *angleOut is not written, so a caller
// that gets past the stop keeps its earlier angle.
s32 character_findTargetInView(Character*, s16*, s32, s32, s32) {
    return port_not_ported("character_findTargetInView");
}
void character_updateKind40Extras(Character*) { port_not_ported("character_updateKind40Extras"); }
