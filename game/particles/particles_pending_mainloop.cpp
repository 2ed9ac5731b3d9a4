// Not ported yet.
#include "game/particles/particles_pending_mainloop.h"

void sound_clearAudioHeap() { port_not_ported("sound_clearAudioHeap"); }
void pad_init() { port_not_ported("pad_init"); }
void pad_initRumblePaks() { port_not_ported("pad_initRumblePaks"); }
