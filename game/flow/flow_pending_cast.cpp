// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/flow/flow_pending_cast.h"

s32 mode_playerSlotCount() { return port_not_ported("mode_playerSlotCount"); }
