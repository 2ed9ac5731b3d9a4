// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_props.h"

void lightpreset_start(Prop*, s32, s32) { port_not_ported("lightpreset_start"); }
void lightfx_start(s32, s32) { port_not_ported("lightfx_start"); }
