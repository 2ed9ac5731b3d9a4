// The progress reset is not ported yet.
#include "game/levels/levels_pending_save.h"

void progress_reset() { port_not_ported("progress_reset"); }
