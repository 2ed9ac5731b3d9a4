// The front end and the speech bubbles are not ported yet.
#include "game/frontend/frontend_pending.h"


void frontend_playerStateStep(s32 player) { port_not_ported("frontend_playerStateStep"); }
