// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/particles/lighting_pending_effectkinds.h"

