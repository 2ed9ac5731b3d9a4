// The effect buses' reverb is not ported yet.
#include "game/sound/synth.h"

void synth_fxNew(ReverbEffect**, const SynthConfig*, s32, AudioHeap*) { port_not_ported("synth_fxNew"); }

AudioCommand* synth_fxPull(s32, AudioCommand* commands, s32) {
    port_not_ported("synth_fxPull");
    return commands;
}
