// The level load is not ported yet.
#include "game/flow/level_pending_tasks.h"

void level_autosave() { port_not_ported("level_autosave"); }
