// The colour frame-buffer effect is not ported yet.
#include "game/Effects/effects_pending.h"

void colourfb_applyToFrameBuffer(void* frameBuffer) { port_not_ported("colourfb_applyToFrameBuffer"); }

ObjectHeader* emitter_createJointPair(const void*, s32) {
    port_not_ported("emitter_createJointPair");
    return nullptr;
}

void screenfx_startForState(Player* player, s32 state) { port_not_ported("screenfx_startForState"); }
void underwaterView_start(s32 player) { port_not_ported("underwaterView_start"); }
void underwaterView_keep(s32 player) { port_not_ported("underwaterView_keep"); }
void underwaterView_stop(s32 player) { port_not_ported("underwaterView_stop"); }
