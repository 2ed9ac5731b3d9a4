// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/collision/collision_pending_props.h"

float collision_propFloorHeight(Prop*) {
    port_not_ported("collision_propFloorHeight");
    return 0.0f;
}
