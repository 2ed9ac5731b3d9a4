// The speech lines are not ported yet.
#include "game/sound/sound_pending.h"

void speech_init(AudioHeap*) { port_not_ported("speech_init"); }
