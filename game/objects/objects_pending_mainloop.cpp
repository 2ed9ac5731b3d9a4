// Not ported yet.
#include "game/objects/objects_pending_mainloop.h"

void fade_resetAll() { port_not_ported("fade_resetAll"); }
