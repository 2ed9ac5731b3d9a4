// Not ported yet: each routine stops, or is skipped with PORT_SOFT_STUBS.
#include "game/sound/sound_pending_fxcallbacks.h"

#include "port_ram.h"

void sound_stopAllClass() { port_not_ported("sound_stopAllClass"); }
