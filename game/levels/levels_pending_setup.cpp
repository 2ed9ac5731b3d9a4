// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_setup.h"

static void placement_emitterNotPorted(float, Placement*, u8*, s32) { port_not_ported("PlacementEmitterTable"); }
const PlacementEmitterFn PlacementEmitterTable[PLACEMENT_EMITTERS] = {
    placement_emitterNotPorted, placement_emitterNotPorted, placement_emitterNotPorted,
    placement_emitterNotPorted, placement_emitterNotPorted, placement_emitterNotPorted,
};

void objClass6_fromPlacement(Placement*) { port_not_ported("objClass6_fromPlacement"); }
