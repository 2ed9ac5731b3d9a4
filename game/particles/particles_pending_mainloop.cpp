// Not ported yet.
#include "game/particles/particles_pending_mainloop.h"

void sound_clearAudioHeap() { port_not_ported("sound_clearAudioHeap"); }
