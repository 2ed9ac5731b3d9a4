// The colour frame-buffer effect is not ported yet.
#include "game/Effects/effects_pending.h"

void colourfb_applyToFrameBuffer(void* frameBuffer) { port_not_ported("colourfb_applyToFrameBuffer"); }

ObjectHeader* emitter_createJointPair(const void*, s32) {
    port_not_ported("emitter_createJointPair");
    return nullptr;
}
