// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/levels/levels_pending_curves.h"

void deformCurve_updateAll() { port_not_ported("deformCurve_updateAll"); }
