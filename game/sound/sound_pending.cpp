// The audio manager is not ported yet.
#include "game/sound/sound_pending.h"

void audiomgr_stopThread() { port_not_ported("audiomgr_stopThread"); }
