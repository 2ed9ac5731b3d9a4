// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_presets.h"

void levelFx_onLightA(LightEffect*) { port_not_ported("levelFx_onLightA"); }
