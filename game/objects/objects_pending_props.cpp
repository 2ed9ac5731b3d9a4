// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/objects/objects_pending_props.h"

void fx_plateDebris(Prop*, s32, s32) { port_not_ported("fx_plateDebris"); }
void fx_pickupSparkle(Prop*) { port_not_ported("fx_pickupSparkle"); }
void fx_collect(Character*, Prop*) { port_not_ported("fx_collect"); }
