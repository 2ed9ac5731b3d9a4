// The text printer is not ported yet.
#include "game/frontend/text.h"

void text_resetQueue() { port_not_ported("text_resetQueue"); }
