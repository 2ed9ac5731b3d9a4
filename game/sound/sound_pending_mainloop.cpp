// Not ported yet.
#include "game/sound/sound_pending_mainloop.h"

void music_init() { port_not_ported("music_init"); }
