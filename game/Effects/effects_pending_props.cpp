// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/Effects/effects_pending_props.h"

ObjectHeader* object_createKind75(Prop*) {
    port_not_ported("object_createKind75");
    return nullptr;
}
