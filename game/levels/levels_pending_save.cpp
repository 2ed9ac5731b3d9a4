// The progress reset is not ported yet.
#include "game/levels/levels_pending_save.h"

