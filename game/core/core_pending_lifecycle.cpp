// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/core/core_pending_lifecycle.h"

